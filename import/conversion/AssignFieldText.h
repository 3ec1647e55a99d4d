// The one way a text reaches a field: by the rules of the field's kind under the regional
// settings. An empty text leaves any field empty; otherwise the text is stored, cut, converted
// or refused with the kind's message (EDatabaseError for logical, integer and floating kinds,
// EConvertError for dates and times, the table error "Numeric out of range." for a numeric
// field too narrow for the value).
#pragma once

#include <string_view>

#include "db/TField.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

void AssignFieldText(TField& field, std::string_view text, const RegionalSettings& settings);

}  // namespace quorvane
