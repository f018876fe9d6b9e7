// What builders most often get wrong in a package's text, though the library reads it as it
// stands: an option it never reads, a value other than 0 and 1, a section or option given twice,
// a line that looks commented out and is not, value data too long for 32 bits, mixer names with
// spaces around the arrow. Each finding has its file, line and, where known, column.
#pragma once

#include "finding.h"
#include "package_reader.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// A line of an initialisation file as the profile reader takes it apart: a section header, a
// key line, or neither; names and values with the blanks around them trimmed. Headers are the
// options reader's (panelapp::SectionHeaderName); the lines and key lines are the check's own,
// since the profile reader tells no line or column and the options reader reads no key lines.
struct ProfileLine {
    enum class Kind { Header, Key, Other };
    unsigned line = 0;  // from 1
    Kind kind = Kind::Other;
    std::string name;   // the section's (Header) or the key's (Key)
    std::string value;  // Key only
    std::string section;       // the section the line stands in, as its header names it; "" before the first
    unsigned column = 0;       // of the name, from 1
    unsigned value_column = 0;  // of the value (Key only), from 1
};

std::vector<ProfileLine> ProfileLines(std::string_view content);

// The findings on the options file's text. `sections_read` are the sections (upper-cased) that
// some board reads; `boards` every board the package names, for what a misspelt section meant.
void FindOptionMistakes(const PackageFile& options, const std::set<std::string>& sections_read,
                        const std::vector<std::string>& unnamed_boards, std::vector<Finding>& out);

// The findings on a variant's codec settings and its application's settings file, read on the
// simulated machine that holds the package (PlacePackage): `value_files` are the value files that
// its SID lines name.
void FindCodecMistakes(const Package& package, const std::string& variant_folder,
                       const std::set<std::string>& value_files, std::vector<Finding>& out);

// The names of the mixer lines that the preview's machine has: what an old name of the mixer
// names file is compared with.
void FindMixerMistakes(const Package& package, const std::string& variant_folder,
                       const std::vector<std::string>& category_names, std::vector<Finding>& out);

// The edits that turn `a` into `b`, letter case aside: insertions, deletions, substitutions and
// swaps of two neighbours.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Among `known`, the one that `name` most likely misspells (letter case aside), or "".
std::string LikelyMeant(std::string_view name, const std::vector<std::string>& known);

}  // namespace check
