// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Numbered genres (the ID3v1 list with its later extensions), used by ID3v1,
// ID3v2 "(n)" references and the MP4 "gnre" atom.
namespace tags {

// Empty when the number has no name.
std::string_view genreName(int number);

// ID3v2 genre text to names: "(13)" and "13" become "Pop", "(RX)" and "(CR)"
// become "Remix" and "Cover"; a text after the references ("(4)Eurodisco")
// is the more precise name and wins; "((" stands for one '('.
std::string resolveGenre(std::string_view stored);

// Values of one field joined the way every reader shows them.
void appendValue(std::string& joined, std::string_view value);

}  // namespace tags
