#pragma once
#include <string>
#include <string_view>

// Text from a file or an argument made safe for a terminal: every control
// byte (below 32, 127, and the C1 controls U+0080 to U+009F written in
// UTF-8) and every byte that is not part of valid UTF-8 becomes '?', so a
// hostile file cannot move the cursor, retitle the window or end a line.
// Printable ASCII and other valid UTF-8 pass unchanged.
std::string PrintableText(std::string_view text);
