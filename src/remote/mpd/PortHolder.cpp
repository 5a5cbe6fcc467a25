// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/PortHolder.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace mpd {

namespace {

// Socket inodes of listening sockets on the port, from one /proc/net table.
void listeningInodes(const std::string& table, int port, std::set<std::string>& out) {
  // Each table row gives the local address as hex "ADDR:PORT", the state as a hex code, and the
  // socket inode as the tenth field. A missing or unreadable table just yields no rows.
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    const auto colon = local.rfind(':');
    // Only rows in state "0A", listening, count. A row without a colon in its local address is
    // skipped.
    if (state != "0A" || colon == std::string::npos) continue;
    // The port is hex: "0100007F:1A0A" has port 0x1A0A, which is 6666.
    if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) out.insert(inode);
  }
}

}  // namespace

std::string portHolder(int port, const std::string& procRoot) {
  std::set<std::string> inodes;
  listeningInodes(procRoot + "/net/tcp", port, inodes);
  listeningInodes(procRoot + "/net/tcp6", port, inodes);
  // With no listening inode, the process directories are not scanned at all.
  if (inodes.empty()) return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& process : fs::directory_iterator(procRoot, ec)) {
    const std::string pid = process.path().filename().string();
    // Only all-digit names under the proc root are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      const std::string target = fs::read_symlink(fd.path(), linkError).string();
      // Folders of other users' processes or unreadable links are skipped through the error codes
      // rather than thrown.
      if (linkError || target.rfind("socket:[", 0) != 0) continue;
      // A socket link reads "socket:[12345]"; dropping the 8-character prefix and the closing
      // bracket leaves "12345" to match against the table inodes.
      if (inodes.count(target.substr(8, target.size() - 9)) == 0) continue;
      std::ifstream comm(process.path() / "comm");
      std::string name;
      std::getline(comm, name);
      // The first matching process wins, named by the first line of its comm file.
      return name + " (pid " + pid + ")";
    }
  }
  return {};
}

}  // namespace mpd
