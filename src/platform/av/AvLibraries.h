// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

// libavformat, libavcodec and libavutil opened at run time rather than linked:
// they pull in close to a hundred other libraries, and every start of the
// decoder host loads every plug-in. Each module that links this keeps its own
// copy of the tables; the dynamic loader shares the libraries themselves.
namespace platform {

// The major version in the headers is the ABI: that one is opened.
inline constexpr const char* kAvFormatLibrary = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
inline constexpr const char* kAvCodecLibrary = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
inline constexpr const char* kAvUtilLibrary = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

// The address of `symbol` in `library`, which is opened on first use and
// never closed (decoders may live until the process ends). Null when either
// is missing; `error` then names which, and the same line goes to the debug
// output.
void* avSymbol(const char* library, const char* symbol, std::string& error);

// One row of an entry-point table: where the function lives, its name, and
// the member of `Api` it goes to (see avEntry below).
template <typename Api>
struct AvEntry {
  const char* library;
  const char* name;
  void (*store)(Api& api, void* address);
};

template <typename Member>
struct AvMemberOf;
template <typename T, typename Api>
struct AvMemberOf<T Api::*> {
  using type = Api;
};

template <typename T>
void assignAvAddress(T& entry, void* address) {
  entry = reinterpret_cast<T>(address);
}

template <auto Member, typename Api>
void storeAvEntry(Api& api, void* address) {
  assignAvAddress(api.*Member, address);
}

template <auto Member, typename Api = typename AvMemberOf<decltype(Member)>::type>
constexpr AvEntry<Api> avEntry(const char* library, const char* name) {
  return {library, name, &storeAvEntry<Member, Api>};
}

// Looks up every row of `table` into `api`; false at the first library or
// symbol missing, with `error` saying which.
template <typename Api>
bool bindAvEntries(std::span<const AvEntry<Api>> table, Api& api, std::string& error) {
  for (const AvEntry<Api>& entry : table) {
    void* address = avSymbol(entry.library, entry.name, error);
    if (address == nullptr) return false;
    entry.store(api, address);
  }
  return true;
}

}  // namespace platform
