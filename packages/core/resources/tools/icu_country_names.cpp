// Prints the display name of every region code read from standard input in
// every locale ICU knows, one "locale<TAB>code<TAB>name" line each. The
// countries generator reads this to collect alternate names; it is a build
// tool only and never part of the app.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <iostream>
#include <string>
#include <vector>

int main() {
  std::vector<std::string> codes;
  for (std::string code; std::cin >> code;) codes.push_back(code);

  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    const icu::Locale& displayLocale = locales[i];
    for (const std::string& code : codes) {
      icu::UnicodeString name;
      icu::Locale("", code.c_str()).getDisplayCountry(displayLocale, name);
      std::string text;
      name.toUTF8String(text);
      // ICU answers with the code itself when a locale has no name for it.
      if (text.empty() || text == code) continue;
      std::cout << displayLocale.getName() << '\t' << code << '\t' << text << '\n';
    }
  }
  return 0;
}
