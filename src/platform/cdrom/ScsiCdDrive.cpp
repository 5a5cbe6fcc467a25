// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cdrom/ScsiCdDrive.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "platform/cdrom/CdAddress.h"
#include "platform/cdrom/MmcCommands.h"

namespace cdrom {
namespace {
// Drives an optical drive through the Linux SG_IO ioctl, on a descriptor that open obtains and the
// destructor closes. readFullToc and readCdda build their command blocks with the MmcCommands
// helpers and pass them to execute. execute runs one device-to-host transfer with a timeout and
// reports either the bytes received or -1.
constexpr unsigned kTocTimeoutMs = 10'000;
// Spinning up a sleeping drive takes several seconds.
constexpr unsigned kReadTimeoutMs = 30'000;
}  // namespace

std::unique_ptr<ScsiCdDrive> ScsiCdDrive::open(const std::string& devicePath) {
  // O_NONBLOCK: opening must not wait for a disc, and an empty tray must not fail the open.
  const int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<ScsiCdDrive>(new ScsiCdDrive(fd));
}

ScsiCdDrive::~ScsiCdDrive() {
  if (fd_ >= 0) ::close(fd_);
}

int ScsiCdDrive::execute(const std::uint8_t* cdb, unsigned char cdbLength, std::uint8_t* data, unsigned length,
                         unsigned timeoutMs) {
  std::array<unsigned char, 32> sense{};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.cmd_len = cdbLength;
  io.mx_sb_len = static_cast<unsigned char>(sense.size());
  io.dxfer_len = length;
  io.dxferp = data;
  io.cmdp = const_cast<unsigned char*>(cdb);
  io.sbp = sense.data();
  io.timeout = timeoutMs;
  // -1 here means the ioctl itself failed.
  if (::ioctl(fd_, SG_IO, &io) < 0) return -1;
  // The command also fails on a non-OK info mask, a SCSI status, a host error or a driver error.
  if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK || io.status != 0 || io.host_status != 0 ||
      (io.driver_status & 0x0F) != 0) {
    return -1;
  }
  // resid counts the bytes not transferred. Example: allocation 56 with resid 4 gives 52, which is
  // what tocDescriptorCount takes as received.
  const int transferred = static_cast<int>(length) - io.resid;
  return transferred < 0 ? 0 : transferred;
}

int ScsiCdDrive::readFullToc(std::uint8_t* reply, std::uint16_t allocationLength) {
  const ReadTocCdb cdb = buildReadFullTocCdb(allocationLength);
  return execute(cdb.data(), static_cast<unsigned char>(cdb.size()), reply, allocationLength, kTocTimeoutMs);
}

bool ScsiCdDrive::readCdda(int lba, int count, std::uint8_t* dest) {
  // The upper bound on count keeps count * kSectorBytes within int.
  if (lba < 0 || count <= 0 || count > INT_MAX / kSectorBytes) return false;
  const ReadCdCdb cdb = buildReadCdCdb(static_cast<std::uint32_t>(lba), static_cast<std::uint32_t>(count));
  const auto bytes = static_cast<unsigned>(count * kSectorBytes);
  // A short transfer counts as failure, so dest is only trusted when every sector arrived.
  return execute(cdb.data(), static_cast<unsigned char>(cdb.size()), dest, bytes, kReadTimeoutMs) ==
         static_cast<int>(bytes);
}

}  // namespace cdrom
