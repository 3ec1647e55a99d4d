/*
 * Lays a record's values end to end as tagged bytes and reads them back. EncodeRecord writes
 * through PutWord and DecodeRecord reads through TakeWord, so both sides must change together. The
 * image holds no count of its own, so the reader is told how many values to expect.
 */
#include "engine/RecordImage.h"

#include <cstdint>
#include <cstring>

namespace quorvane::engine {

namespace {

void PutWord(std::string& out, uint64_t word, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}

bool TakeWord(const std::string& in, size_t* at, int bytes, uint64_t* word) {
  // The subtraction cannot wrap, because *at never passes the end of the image.
  if (in.size() - *at < static_cast<size_t>(bytes)) return false;
  *word = 0;
  for (int i = 0; i < bytes; ++i) {
    *word |= static_cast<uint64_t>(static_cast<unsigned char>(in[*at + i])) << (8 * i);
  }
  *at += static_cast<size_t>(bytes);
  return true;
}

}  // namespace

std::string EncodeRecord(const std::vector<Value>& values) {
  std::string out;
  for (const Value& value : values) {
    // The tag is the variant's index, so reordering the alternatives of Value would change what
    // kept images mean. The integer 258 becomes 01 02 01 00 00 00 00 00 00.
    out.push_back(static_cast<char>(value.index()));
    if (const auto* integer = std::get_if<int64_t>(&value)) {
      PutWord(out, static_cast<uint64_t>(*integer), 8);
    } else if (const auto* real = std::get_if<double>(&value)) {
      uint64_t word;
      std::memcpy(&word, real, sizeof word);
      PutWord(out, word, 8);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      PutWord(out, text->size(), 4);
      out += *text;
    } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
      PutWord(out, bytes->data.size(), 4);
      out += bytes->data;
    }
  }
  return out;
}

bool DecodeRecord(const std::string& image, size_t count, std::vector<Value>* values) {
  values->clear();
  size_t at = 0;
  while (at < image.size()) {
    const int tag = static_cast<unsigned char>(image[at++]);
    uint64_t word = 0;
    switch (tag) {
      case 0:
        values->emplace_back();
        break;
      case 1:
        if (!TakeWord(image, &at, 8, &word)) return false;
        values->emplace_back(static_cast<int64_t>(word));
        break;
      case 2: {
        if (!TakeWord(image, &at, 8, &word)) return false;
        double real;
        std::memcpy(&real, &word, sizeof real);
        values->emplace_back(real);
        break;
      }
      case 3:
      case 4:
        // Without the second test substr would quietly return a shorter text when the image is cut
        // off.
        if (!TakeWord(image, &at, 4, &word) || image.size() - at < word) return false;
        if (tag == 3) {
          values->emplace_back(image.substr(at, word));
        } else {
          values->emplace_back(Bytes{image.substr(at, word)});
        }
        at += word;
        break;
      default:
        return false;
    }
  }
  // On any false return *values may already hold the values read so far.
  return values->size() == count;
}

}  // namespace quorvane::engine
