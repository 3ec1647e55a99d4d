// A field of an open table's record: its definition (name, engine type, size, decimals), its
// kind (fixed by the engine type when the table is opened) and its value in the pending record.
// The typed setters change only the pending record; TAdsTable::Post writes it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "db/DateTimeValues.h"
#include "engine/FieldDef.h"
#include "engine/Value.h"

namespace quorvane {

class TAdsTable;

// A field's kind, fixed by its definition: engine/FieldTypes.h holds the kind of each engine
// type.
using engine::FieldKind;
using engine::KindOf;

// The largest size a character field may have; a wider one makes the open fail.
inline constexpr int kMaxTextFieldSize = 8192;

class TField {
 public:
  // tableName is the owning table object's name, which opens the message of a table error.
  TField(engine::FieldDef def, int ordinal, std::string tableName);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return def_.name; }
  int FieldNo() const { return ordinal_; }  // the field ordinal, from 0
  engine::FieldType EngineType() const { return def_.type; }
  int Size() const { return def_.length; }
  int Decimals() const { return def_.decimals; }
  FieldKind Kind() const { return kind_; }

  bool IsNull() const { return stale_ || engine::IsNull(*value_); }
  // The value as it will be written by Post.
  const engine::Value& Value() const { return stale_ ? kEmptyValue : *value_; }

  // Each setter requires a kind that takes it; a wrong kind raises EDatabaseError "Cannot access
  // field '%s' as type %s". A field of a table takes values only while the table holds a pending
  // record (else EDatabaseError "<table>: Dataset not in edit or insert mode"); a field made on its
  // own, outside a table, always does. Every successful setter marks the field assigned.
  void Clear();
  void SetAsBoolean(bool value);  // logical
  // Integer kinds and floating kinds. A numeric field (engine type 2) rounds the value to its
  // decimals and raises the table error "Numeric out of range." when the fixed-point text with
  // "." does not fit the field's width.
  void SetAsInteger(int64_t value);
  // Integer kinds check their range (short integer -32768 to 32767, integer and auto-increment
  // the 32-bit range) and raise EDatabaseError "%d is not a valid value for field '%s'. The
  // allowed range is %d to %d" outside it.
  void SetAsFloat(double value);                   // floating, currency
  void SetAsDate(const CivilDate& value);          // date
  void SetAsTime(const TimeOfDay& value);          // time
  void SetAsDateTime(const CivilDateTime& value);  // date-time
  // Text: cut to the field's size (in bytes), a valid UTF-8 text at the last whole character
  // that fits, any other text at the size; a text of blanks only is stored empty. Memo: whole.
  // Bytes and blob fields take a text as its bytes, as SetAsBytes does. An empty text is empty.
  void SetAsText(std::string_view value);
  // Bytes: cut to the field's size, nothing added after a shorter value. Blob: whole.
  void SetAsBytes(std::string_view value);

  // True when a setter succeeded since the table's last Append (or since construction).
  bool Assigned() const { return assigned_; }
  // Takes the value the field was given in the record before as this record's value, when no
  // setter has run since the table's Append and that value equals `earlier`: the field then
  // reads as it would had the setter that gave it run again, and is assigned. False, with
  // nothing changed, otherwise (a field outside a table never holds an earlier record's value).
  // A caller that sets a field to the same value on every record (a constant) converts it once.
  bool KeepEarlierValue(const engine::Value& earlier);

 private:
  friend class TAdsTable;
  // A set of kinds, one bit per kind.
  using KindSet = uint32_t;
  static constexpr KindSet KindBit(FieldKind kind) {
    return KindSet{1} << static_cast<unsigned>(kind);
  }
  static constexpr KindSet Kinds(std::initializer_list<FieldKind> kinds) {
    KindSet set = 0;
    for (const FieldKind kind : kinds) set |= KindBit(kind);
    return set;
  }
  static const engine::Value kEmptyValue;

  void CheckNumericWidth(const std::string& fixedText) const;
  void CheckSettable() const;
  void CheckKind(KindSet kinds, const char* typeName) const;
  void CheckRange(int64_t value, int64_t low, int64_t high) const;
  void Assign(engine::Value value);
  // Assign a text or bytes value, reusing the field's text buffer.
  void AssignText(std::string_view value);
  void AssignBytes(std::string_view value);
  // Keeps the held value's text buffer, if it has one, for the next text value.
  void KeepBuffer();
  void SetNumeric(double value);
  // Called by the table: the field belongs to it and holds its value in the table's record at
  // slot (which must outlive the binding).
  void BindTable(const TAdsTable* table, engine::Value* slot);
  // Called by the table as a new pending record starts: the field reads as empty and is not
  // assigned. Its slot keeps the earlier value, and with it the value's text buffer, until a
  // setter writes over it in place, so that a run of records moves no text in or out of the
  // slot; a field left without a value empties its slot as the record is posted
  // (EmptyStaleSlot).
  void ResetForAppend();
  // Called by the table before it posts the record: a slot still holding an earlier record's
  // value is emptied, so that the record holds what the fields read as.
  void EmptyStaleSlot();

  engine::FieldDef def_;
  int ordinal_;
  std::string tableName_;
  FieldKind kind_;
  bool fixedPoint_;                    // stores its value by the fixed-point rule (a numeric field)
  engine::Value ownValue_;             // the value while the field belongs to no table
  engine::Value* value_ = &ownValue_;  // where the value is held
  // A text buffer kept from an earlier value: a run of records then fills its text fields
  // without allocating once the buffers are large enough.
  std::string spare_;
  const TAdsTable* table_ = nullptr;
  bool assigned_ = false;
  // The slot holds a value of an earlier record: the field reads as empty (ResetForAppend).
  bool stale_ = false;
};

// The field classes, one per kind, as the table creates them.
class TStringField : public TField {
 public:
  using TField::TField;
};
class TMemoField : public TField {
 public:
  using TField::TField;
};
class TBlobField : public TField {
 public:
  using TField::TField;
};
class TBytesField : public TField {
 public:
  using TField::TField;
};
class TBooleanField : public TField {
 public:
  using TField::TField;
};
class TSmallintField : public TField {
 public:
  using TField::TField;
};
class TIntegerField : public TField {
 public:
  using TField::TField;
};
class TAutoIncField : public TField {
 public:
  using TField::TField;
};
class TFloatField : public TField {
 public:
  using TField::TField;
};
class TCurrencyField : public TField {
 public:
  using TField::TField;
};
class TDateField : public TField {
 public:
  using TField::TField;
};
class TTimeField : public TField {
 public:
  using TField::TField;
};
class TDateTimeField : public TField {
 public:
  using TField::TField;
};

}  // namespace quorvane
