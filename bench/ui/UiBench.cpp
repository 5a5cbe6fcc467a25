// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the window: time from starting the program to its window being
// shown, the memory a 10,000-entry playlist costs, sorting it by title and
// filtering it one keystroke at a time. Prints one line each.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logic/VeltoLogic.h"
#include "ui/CVeltoDlg.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/PlaylistModel.h"

namespace {

// Reads /proc/self/status one token at a time until the "VmRSS:" key, then returns the number
// after it, which is in KiB. It returns -1 when the key is never found.
long rssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    // Skips the rest of the line, up to 4096 characters, so only each line's first token is tested
    // as a key.
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

// Writes a 44-byte RIFF header for 16-bit stereo PCM at 44100 Hz, then `frames` frames of silence.
// Each frame is 4 bytes, so 4410 frames give 17640 data bytes, 0.1 s, and a RIFF size of 36 +
// 17640.
void writeWave(const std::string& path, std::uint32_t frames) {
  std::ofstream out(path, std::ios::binary);
  const auto le = [&out](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const std::uint32_t data = frames * 4;
  out.write("RIFF", 4);
  le(36 + data, 4);
  out.write("WAVEfmt ", 8);
  le(16, 4);
  le(1, 2);
  le(2, 2);
  le(44100, 4);
  le(44100 * 4, 4);
  le(4, 2);
  le(16, 2);
  out.write("data", 4);
  le(data, 4);
  out.write(std::string(data, '\0').data(), data);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For an even count this takes the upper of the two middle values. For example, six values give
  // index 3, the fourth smallest.
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the caller chose one, so the benchmark runs without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  const std::string config = dir.filePath(QStringLiteral("config")).toStdString();
  std::filesystem::create_directories(config + "/Orvane Corporation/Quelda");
  // Points the config home at an empty temporary tree, so both the launched program and this
  // process start from empty settings.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
  QApplication app(argc, argv);
  const QString binDir = QCoreApplication::applicationDirPath();

  // Start to shown: the program prints "window shown" once its first event
  // loop pass has painted the window, then closes.
  std::vector<double> shown;
  // Seven launches with the first discarded leave six timings. The median is then the fourth
  // smallest.
  for (int run = 0; run < 7; ++run) {
    QProcess quelda;
    QElapsedTimer clock;
    clock.start();
    quelda.start(binDir + QStringLiteral("/quelda"), {QStringLiteral("--debug"), QStringLiteral("--quit-when-shown")});
    QByteArray err;
    double at = -1;
    // Reads until the process has exited and its output is drained. The time is taken when "window
    // shown" first appears in stderr.
    while (quelda.state() != QProcess::NotRunning || quelda.bytesAvailable() > 0) {
      quelda.waitForReadyRead(50);
      err += quelda.readAllStandardError();
      if (at < 0 && err.contains("window shown")) at = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      if (quelda.state() == QProcess::NotRunning && !quelda.waitForReadyRead(0)) break;
    }
    // waitForFinished reaps the process, waiting up to 10 s.
    quelda.waitForFinished(10000);
    if (at < 0) {
      std::fprintf(stderr, "quelda did not report its window\n%s\n", err.constData());
      return 1;
    }
    if (run > 0) shown.push_back(at);  // the first run warms the file cache
  }
  std::printf("start to window shown: median %.1f ms (min %.1f, max %.1f, %zu runs)\n", median(shown),
              *std::min_element(shown.begin(), shown.end()), *std::max_element(shown.begin(), shown.end()),
              shown.size());

  // A 10,000-entry playlist over 100 short files.
  const std::string media = dir.filePath(QStringLiteral("media")).toStdString();
  std::filesystem::create_directories(media);
  std::ofstream list(media + "/big.ppl", std::ios::binary);
  // The 10,000 entries cycle over the 100 files t0 to t99. The WAV files are written only on the
  // first pass. Titles are numbered per entry and artists cycle through 37 names.
  for (int i = 0; i < 10000; ++i) {
    const std::string file = media + "/t" + std::to_string(i % 100) + ".wav";
    if (i < 100) writeWave(file, 4410);
    list << '"' << file << "\",\"Title " << i << "\",\"Artist " << i % 37 << "\",0.100000\r\n";
  }
  list.close();

  VeltoLogic logic;
  // Three samples split the cost: the window's own cost is empty minus before, and the list's cost
  // is full minus empty. The list cost divided by 10,000 gives the per-entry figure.
  const long before = rssKiB();
  CVeltoDlg window(&logic);
  window.show();
  QCoreApplication::processEvents();
  const long empty = rssKiB();
  QElapsedTimer clock;
  clock.start();
  // The add time includes one processEvents pass, so updates queued by the add are counted too.
  window.addDroppedFiles({QString::fromStdString(media + "/big.ppl")}, -1);
  QCoreApplication::processEvents();
  const double addMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const long full = rssKiB();
  std::printf(
      "10,000-entry list: %d rows, added in %.0f ms; resident memory %ld KiB with the empty window, "
      "%ld KiB with the list (+%ld KiB, %.2f KiB per entry); window itself +%ld KiB\n",
      window.list()->playlistModel()->entryCount(), addMs, empty, full, full - empty,
      static_cast<double>(full - empty) / 10000.0, empty - before);

  // Sorting by title: the logic's reorder and the list rebuilt, as a header click does.
  std::vector<double> sortMs;
  for (int run = 0; run < 5; ++run) {
    clock.restart();
    // Alternates ascending and descending, so each of the five runs reorders the rows instead of
    // sorting data already in order.
    window.sortByColumn(ui::PlaylistModel::Title, run % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    QCoreApplication::processEvents();
    sortMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  std::printf("sort 10,000 rows by title: median %.1f ms (min %.1f, max %.1f, %zu runs)\n", median(sortMs),
              *std::min_element(sortMs.begin(), sortMs.end()), *std::max_element(sortMs.begin(), sortMs.end()),
              sortMs.size());

  // Typing "title 12" into the filter box and erasing it again, each keystroke
  // timed up to the repainted list.
  QLineEdit* box = window.filterBox();
  const QString typed = QStringLiteral("title 12");
  std::vector<double> keyMs;
  for (int run = 0; run < 3; ++run) {
    // Each run types the 8 characters one at a time, then erases back to an empty box: 8 + 8 = 16
    // keystrokes per run and 48 over three runs.
    for (qsizetype n = 1; n <= typed.size(); ++n) {
      clock.restart();
      box->setText(typed.left(n));
      // repaint() paints synchronously, so each timing includes drawing the filtered rows, not
      // only filtering.
      window.list()->viewport()->repaint();
      keyMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    // The row count is read with the whole text typed, before erasing starts.
    const int matching = window.list()->visibleRowCount();
    for (qsizetype n = typed.size() - 1; n >= 0; --n) {
      clock.restart();
      box->setText(typed.left(n));
      window.list()->viewport()->repaint();
      keyMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    if (run == 0) std::printf("filter \"%s\" shows %d rows\n", qPrintable(typed), matching);
  }
  std::printf("filter 10,000 rows per keystroke: median %.2f ms, max %.2f ms (%zu keystrokes)\n", median(keyMs),
              *std::max_element(keyMs.begin(), keyMs.end()), keyMs.size());
  logic.stop();
  // Exits 0 only when all 10,000 entries are still present and, with the filter box empty again,
  // all are visible.
  return window.list()->playlistModel()->entryCount() == 10000 && window.list()->visibleRowCount() == 10000 ? 0 : 1;
}
