/*
 * Looks up settings and their choices by name, and turns rows of the constant table into text for
 * messages, help, plot axes and JSON. The range helpers build on each other: RangeAndDefault calls
 * RangeText, which rewords only open-ended numbers and leaves the rest to BoundsText, which lists
 * choices through JoinedChoices. SettingsJson walks the whole table and passes its texts through
 * Quoted. Nothing here keeps state, so calls may come in any order.
 */
#include "simulation/settings_table.h"

namespace {

const char* KindName(TSettingKind kind) {
  switch (kind) {
    case TSettingKind::Number: return "number";
    case TSettingKind::Choice: return "choice";
    case TSettingKind::Seed: return "seed";
  }
  // Reached only by a value outside the enum; a kind added without its own case would be exported
  // as a number.
  return "number";
}

const char* ReachName(TSettingReach reach) {
  switch (reach) {
    case TSettingReach::Setup: return "setup";
    case TSettingReach::Step: return "step";
    case TSettingReach::Run: return "run";
    case TSettingReach::Sweep: return "sweep";
  }
  return "run";
}

// A JSON string: the text quoted, with '"', '\' and control characters
// escaped.
std::string Quoted(const char* text) {
  // A null pointer becomes the bare JSON null, which is how an absent record key, column or unit
  // is exported.
  if (!text) return "null";
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    // Unsigned, so that bytes from 0x80 up, negative where char is signed, do not pass for control
    // characters below.
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += *c;
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += *c;
    }
  }
  return out + "\"";
}

}  // namespace

namespace {

// Whether text is the whole of name. The derived names are arrays of their
// own size, so this reads no further than their end.
bool IsName(const std::string& text, const char* name) {
  // The terminator test comes before the comparison, so a text with an embedded null byte cannot
  // carry n past the name's end.
  size_t n = 0;
  while (n < text.size() && name[n] != '\0' && name[n] == text[n]) ++n;
  // Both must end together: "cell" stops at n = 4 with '_' still to come in "cell_size" and does
  // not match.
  return n == text.size() && name[n] == '\0';
}

}  // namespace

// The result points into kSettings, so callers must not free it. An unrecorded setting has a null
// record key, hence the test before IsName reads it.
const TSetting* SettingNamed(const std::string& nameOptionOrKey) {
  for (const TSetting& setting : kSettings)
    if (IsName(nameOptionOrKey, setting.Name) || IsName(nameOptionOrKey, OptionName(setting)) ||
        (RecordKey(setting) && IsName(nameOptionOrKey, RecordKey(setting))))
      return &setting;
  return nullptr;
}

std::string ChoiceName(const TSetting& setting, int32_t value) {
  for (const TSettingChoice& choice : setting.Choices)
    if (choice.Value == value) return choice.Name;
  return "";
}

bool ChoiceValue(const TSetting& setting, const std::string& name, int32_t& value) {
  for (const TSettingChoice& choice : setting.Choices)
    if (name == choice.Name) {
      value = choice.Value;
      return true;
    }
  // value is left as it was, so callers must check the result before using it.
  return false;
}

std::string JoinedChoices(const TSetting& setting, const char* lastSeparator, const char* separator) {
  std::string text;
  const size_t count = setting.Choices.size();
  for (size_t n = 0; n < count; ++n) {
    // With names a, b, c and " or " as lastSeparator, n = 1 adds the plain separator and n = 2 the
    // last one: "a, b or c".
    if (n > 0) text += n + 1 == count ? lastSeparator : separator;
    text += setting.Choices[n].Name;
  }
  return text;
}

std::string BoundsText(const TSetting& setting) {
  switch (setting.Kind) {
    case TSettingKind::Choice: return JoinedChoices(setting, " or ");
    case TSettingKind::Seed: return "0 to 18446744073709551615";
    case TSettingKind::Number: break;
  }
  return std::to_string(setting.Min) + " to " + std::to_string(setting.Max);
}

std::string RangeText(const TSetting& setting) {
  if (setting.Kind == TSettingKind::Number && setting.OpenEnded) return "at least " + std::to_string(setting.Min);
  return BoundsText(setting);
}

std::string SettingValueText(const TSetting& setting, int64_t value) {
  if (setting.Kind == TSettingKind::Choice) return ChoiceName(setting, static_cast<int32_t>(value));
  return std::to_string(value);
}

std::string RangeAndDefault(const TSetting& setting) {
  switch (setting.Kind) {
    case TSettingKind::Choice: return " (default " + SettingValueText(setting, setting.Default) + ")";
    case TSettingKind::Seed: return ", " + RangeText(setting) + " (default: from the clock)";
    case TSettingKind::Number: break;
  }
  return ", " + RangeText(setting) + " (default " + SettingValueText(setting, setting.Default) + ")";
}

std::string TitleWithUnit(const TSetting& setting) {
  return setting.Unit ? std::string(setting.Title) + " in " + setting.Unit : std::string(setting.Title);
}

std::string AxisTitle(const TSetting& setting) {
  return setting.Unit ? std::string(setting.Title) + " (" + setting.Unit + ")" : std::string(setting.Title);
}

std::string SettingsJson() {
  std::string json = "[";
  for (const TSetting& setting : kSettings) {
    const bool seed = setting.Kind == TSettingKind::Seed;
    // The text is longer than its opening bracket once a row is written, so the first row gets no
    // comma.
    if (json.size() > 1) json += ",";
    json += "\n  {\"name\": " + Quoted(setting.Name);
    json += ", \"option\": " + Quoted(OptionName(setting));
    json += ", \"record_key\": " + Quoted(RecordKey(setting));
    json += ", \"column\": " + Quoted(ColumnName(setting));
    json += ", \"kind\": " + Quoted(KindName(setting.Kind));
    json += ", \"reach\": " + Quoted(ReachName(setting.Reach));
    json += ", \"sweep_order\": " + std::to_string(setting.SweepOrder);
    json += ", \"min\": " + std::to_string(setting.Min);
    json += ", \"max\": " + (seed ? std::string("null") : std::to_string(setting.Max));
    json += ", \"default\": " + (seed ? std::string("null") : std::to_string(setting.Default));
    json += std::string(", \"at_least\": ") + (setting.OpenEnded ? "true" : "false");
    json += ", \"title\": " + Quoted(setting.Title);
    json += ", \"unit\": " + Quoted(setting.Unit);
    json += ", \"help\": " + Quoted(setting.Help);
    if (setting.Kind == TSettingKind::Choice) {
      json += ", \"choices\": [";
      for (size_t n = 0; n < setting.Choices.size(); ++n)
        json += (n ? ", " : "") + std::string("{\"name\": ") + Quoted(setting.Choices[n].Name) +
                ", \"value\": " + std::to_string(setting.Choices[n].Value) + "}";
      json += "]";
    }
    json += "}";
  }
  return json + "\n]\n";
}
