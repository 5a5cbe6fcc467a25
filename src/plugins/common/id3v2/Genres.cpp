// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/id3v2/Genres.h"

#include <array>
#include <vector>

namespace tags {
namespace {

// Genre names indexed by number: entry 0 is "Blues" and entry 17 is "Rock". Position is the
// meaning, so inserting or reordering an entry changes every number after it. The size is fixed at
// 192. A shorter initializer list would leave empty trailing entries, which genreName returns as
// empty and resolveGenre treats as unknown; a longer one fails to compile.
constexpr std::array<std::string_view, 192> kGenres = {"Blues",
                                                       "Classic Rock",
                                                       "Country",
                                                       "Dance",
                                                       "Disco",
                                                       "Funk",
                                                       "Grunge",
                                                       "Hip-Hop",
                                                       "Jazz",
                                                       "Metal",
                                                       "New Age",
                                                       "Oldies",
                                                       "Other",
                                                       "Pop",
                                                       "R&B",
                                                       "Rap",
                                                       "Reggae",
                                                       "Rock",
                                                       "Techno",
                                                       "Industrial",
                                                       "Alternative",
                                                       "Ska",
                                                       "Death Metal",
                                                       "Pranks",
                                                       "Soundtrack",
                                                       "Euro-Techno",
                                                       "Ambient",
                                                       "Trip-Hop",
                                                       "Vocal",
                                                       "Jazz+Funk",
                                                       "Fusion",
                                                       "Trance",
                                                       "Classical",
                                                       "Instrumental",
                                                       "Acid",
                                                       "House",
                                                       "Game",
                                                       "Sound Clip",
                                                       "Gospel",
                                                       "Noise",
                                                       "Alternative Rock",
                                                       "Bass",
                                                       "Soul",
                                                       "Punk",
                                                       "Space",
                                                       "Meditative",
                                                       "Instrumental Pop",
                                                       "Instrumental Rock",
                                                       "Ethnic",
                                                       "Gothic",
                                                       "Darkwave",
                                                       "Techno-Industrial",
                                                       "Electronic",
                                                       "Pop-Folk",
                                                       "Eurodance",
                                                       "Dream",
                                                       "Southern Rock",
                                                       "Comedy",
                                                       "Cult",
                                                       "Gangsta",
                                                       "Top 40",
                                                       "Christian Rap",
                                                       "Pop/Funk",
                                                       "Jungle",
                                                       "Native American",
                                                       "Cabaret",
                                                       "New Wave",
                                                       "Psychedelic",
                                                       "Rave",
                                                       "Showtunes",
                                                       "Trailer",
                                                       "Lo-Fi",
                                                       "Tribal",
                                                       "Acid Punk",
                                                       "Acid Jazz",
                                                       "Polka",
                                                       "Retro",
                                                       "Musical",
                                                       "Rock & Roll",
                                                       "Hard Rock",
                                                       "Folk",
                                                       "Folk-Rock",
                                                       "National Folk",
                                                       "Swing",
                                                       "Fast Fusion",
                                                       "Bebop",
                                                       "Latin",
                                                       "Revival",
                                                       "Celtic",
                                                       "Bluegrass",
                                                       "Avantgarde",
                                                       "Gothic Rock",
                                                       "Progressive Rock",
                                                       "Psychedelic Rock",
                                                       "Symphonic Rock",
                                                       "Slow Rock",
                                                       "Big Band",
                                                       "Chorus",
                                                       "Easy Listening",
                                                       "Acoustic",
                                                       "Humour",
                                                       "Speech",
                                                       "Chanson",
                                                       "Opera",
                                                       "Chamber Music",
                                                       "Sonata",
                                                       "Symphony",
                                                       "Booty Bass",
                                                       "Primus",
                                                       "Porn Groove",
                                                       "Satire",
                                                       "Slow Jam",
                                                       "Club",
                                                       "Tango",
                                                       "Samba",
                                                       "Folklore",
                                                       "Ballad",
                                                       "Power Ballad",
                                                       "Rhythmic Soul",
                                                       "Freestyle",
                                                       "Duet",
                                                       "Punk Rock",
                                                       "Drum Solo",
                                                       "A cappella",
                                                       "Euro-House",
                                                       "Dance Hall",
                                                       "Goa",
                                                       "Drum & Bass",
                                                       "Club-House",
                                                       "Hardcore",
                                                       "Terror",
                                                       "Indie",
                                                       "BritPop",
                                                       "Negerpunk",
                                                       "Polsk Punk",
                                                       "Beat",
                                                       "Christian Gangsta Rap",
                                                       "Heavy Metal",
                                                       "Black Metal",
                                                       "Crossover",
                                                       "Contemporary Christian",
                                                       "Christian Rock",
                                                       "Merengue",
                                                       "Salsa",
                                                       "Thrash Metal",
                                                       "Anime",
                                                       "JPop",
                                                       "Synthpop",
                                                       "Abstract",
                                                       "Art Rock",
                                                       "Baroque",
                                                       "Bhangra",
                                                       "Big Beat",
                                                       "Breakbeat",
                                                       "Chillout",
                                                       "Downtempo",
                                                       "Dub",
                                                       "EBM",
                                                       "Eclectic",
                                                       "Electro",
                                                       "Electroclash",
                                                       "Emo",
                                                       "Experimental",
                                                       "Garage",
                                                       "Global",
                                                       "IDM",
                                                       "Illbient",
                                                       "Industro-Goth",
                                                       "Jam Band",
                                                       "Krautrock",
                                                       "Leftfield",
                                                       "Lounge",
                                                       "Math Rock",
                                                       "New Romantic",
                                                       "Nu-Breakz",
                                                       "Post-Punk",
                                                       "Post-Rock",
                                                       "Psytrance",
                                                       "Shoegaze",
                                                       "Space Rock",
                                                       "Trop Rock",
                                                       "World Music",
                                                       "Neoclassical",
                                                       "Audiobook",
                                                       "Audio Theatre",
                                                       "Neue Deutsche Welle",
                                                       "Podcast",
                                                       "Indie Rock",
                                                       "G-Funk",
                                                       "Dubstep",
                                                       "Garage Rock",
                                                       "Psybient"};

// A whole run of decimal digits, at most three of them.
int number(std::string_view s) {
  // Returns -1 for an empty string, more than three characters or any non-digit, so the result is
  // always -1 or a value from 0 to 999. "017" gives 17, while "1000", "-1", "+5" and " 7" all give
  // -1.
  if (s.empty() || s.size() > 3) return -1;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    // With at most three digits, n stays far from int overflow.
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// Any number outside 0 to 191, including the -1 from number, gives an empty view. Valid results
// view string literals, so they stay valid for the whole program.
std::string_view genreName(int n) {
  return n >= 0 && n < static_cast<int>(kGenres.size()) ? kGenres[static_cast<std::size_t>(n)] : std::string_view{};
}

// Joins with "; ", skipping empty values and putting the separator only between values. Starting
// from "", adding "Rock" gives "Rock", and then adding "Pop" gives "Rock; Pop".
void appendValue(std::string& joined, std::string_view value) {
  if (value.empty()) return;
  if (!joined.empty()) joined += "; ";
  joined += value;
}

// A plain number names the genre directly, so "17" becomes "Rock". "200" is out of range and falls
// through, coming back unchanged as the text "200". Otherwise, leading references in parentheses
// are collected, and any text left after them decides the result. An empty input gives an empty
// string.
std::string resolveGenre(std::string_view s) {
  if (const int n = number(s); !genreName(n).empty()) return std::string(genreName(n));
  std::string names;
  std::string_view rest = s;
  // Each pass takes one reference from the front, such as "(17)", as long as the text starts with
  // a single '('; "((" is never taken as a reference.
  while (rest.size() >= 2 && rest[0] == '(' && rest[1] != '(') {
    const auto close = rest.find(')');
    // An unclosed '(' ends the scan, and what is left is returned as text: "(17)(abc" gives
    // "(abc".
    if (close == std::string_view::npos) break;
    // Takes the text between '(' and the first ')': "(17)" gives "17", and "()" gives an empty
    // reference that names nothing.
    const std::string_view ref = rest.substr(1, close - 1);
    std::string_view name = genreName(number(ref));
    // The two word references are checked after the numeric lookup, which fails for them: "(RX)"
    // gives "Remix" and "(CR)" gives "Cover".
    if (ref == "RX") name = "Remix";
    if (ref == "CR") name = "Cover";
    if (name.empty()) break;  // not a reference: the rest is plain text
    // Names collect in order: "(17)(RX)" gives "Rock; Remix".
    appendValue(names, name);
    // Drops the reference and its ')' so the next pass starts at the following character.
    rest.remove_prefix(close + 1);
  }
  // A doubled '(' loses one: "((Live))" becomes "(Live))".
  if (rest.size() >= 2 && rest[0] == '(' && rest[1] == '(') rest.remove_prefix(1);
  // Leftover text replaces the collected names rather than joining them: "(17)Live" gives "Live",
  // not "Rock; Live".
  if (!rest.empty()) return std::string(rest);
  // Only references were present, so "(17)" gives "Rock".
  return names;
}

}  // namespace tags
