// The words a build hands the GNU tools from a project's option sets.
//
// Only known words pass: each list names the spellings a tool is given
// and what may follow them. A spelling is matched whole, never as the
// tools match long options (unique prefixes, "--x" read as "-fx", aliases),
// so a word a tool would read as another option is simply not on the list.
// Anything that makes a tool start a program, load code, read a response
// file or write a file beside the build's own outputs is absent; a word
// that starts with '@' never passes, as an option or as a value.
//
//   compiler   -c, -D/-U, include folders, -W<warning> (never -Wl, -Wa,
//              -Wp,), -w, -O and -g levels, -std=, -ansi, -pedantic,
//              -m<target switch>, -f<switch> of a known list
//   link       libraries and their folders, -static, -shared, -s and the
//              like, the compiler's code switches, and ld's own words of
//              the list below through -Wl, or -Xlinker; inputs by their
//              kind (.o .obj .a .lib .res .def .dll .so)
//   ld         libraries, subsystem, entry, stack, heap, image base and
//              versions, strip and static switches, PE flags
//   windres    -D/-U/-I, --include-dir, --language, --codepage, -v and
//              "--preprocessor-arg -undef"; values without blanks, quotes
//              or shell characters, as windres hands them to its
//              preprocessor in one command text
//   ar         more objects and archives (.o .obj .a .lib)
#pragma once

#include <string>
#include <vector>

enum class GnuWordList { kCompiler, kLinkDriver, kLinker, kResourceCompiler, kLibrarian };

// How many words from `at` one allowed option spans (1 or 2); 0 when the
// word is refused; -1 when it is a known option whose separate value is
// missing (at the end of the words).
int allowedOptionLength(const std::vector<std::string>& words, size_t at, GnuWordList list);

// Whether the words, from the first to the last, are allowed options of
// the list one after another.
bool areAllowedWords(const std::vector<std::string>& words, GnuWordList list);

// Whether a value windres may hand its preprocessor: no blank, quote,
// backslash or shell character.
bool isPlainResourceValue(const std::string& value);
