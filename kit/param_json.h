#pragma once
// The parameter descriptions the editor page receives (message tag -1):
// one object per parameter, in index order, of the form
//   {"id":0, "name":"Gain", "type":"float", "min":-70.000000, "max":24.000000,
//    "default":0.000000, "display_type":1, "rate":"control"}
// with "type" one of "bool", "int", "enum", "float" and numbers printed with
// six decimals whatever the process's locale.

#include <string>

#include "kit/param.h"

namespace kit {

// "bool", "int", "enum" or "float".
const char* ParamTypeName(IParam::EParamType type);
// One description; it always ends with "}".
std::string ParamDescriptionJson(int index, const IParam& param);
// Six decimals, locale-independent ("%f" in the C locale).
std::string FormatFixed6(double value);
// A JSON string literal (quoted, escaped; invalid UTF-8 replaced).
std::string JsonQuote(const std::string& text);

}  // namespace kit
