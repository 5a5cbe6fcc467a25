// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/PlaylistModel.h"

#include <algorithm>
#include <string_view>

#include "ui/TrackText.h"
#include "ui/controls/ListRowDelegate.h"

namespace ui {

namespace {

QString fromUtf8(const std::string& text) {
  // The byte count is passed, so the whole string is converted even past any null byte.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only A to Z are lowered; bytes of 0x80 and above pass unchanged, so UTF-8 sequences are left
// intact.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An ASCII needle cannot match inside a multi-byte UTF-8 sequence, so the
// bytes can be searched as they are, without making a QString per entry.
bool containsAscii(const std::string& haystack, const QByteArray& lowerNeedle) {
  const std::string_view needle(lowerNeedle.constData(), static_cast<std::size_t>(lowerNeedle.size()));
  // The needle is already lower case, so only haystack bytes are lowered; "BeAt" contains "eat".
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return asciiLower(a) == b; }) != haystack.end();
}

}  // namespace

PlaylistModel::PlaylistModel(QObject* parent) : QAbstractTableModel(parent) {}

void PlaylistModel::setTracks(const std::vector<TrackInfo>* tracks) {
  // Only the pointer is kept. The vector must stay alive while the model can read it, and a null
  // pointer means no entries.
  tracks_ = tracks;
  // Setting new tracks resets the model and applies the current filter to them.
  entriesReplaced();
}

void PlaylistModel::setHeaderLabels(QStringList labels, QStringList toolTips) {
  labels_ = std::move(labels);
  toolTips_ = std::move(toolTips);
  // The header change covers every column, however many labels were given.
  emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int PlaylistModel::entryCount() const { return tracks_ != nullptr ? static_cast<int>(tracks_->size()) : 0; }

const TrackInfo* PlaylistModel::track(int entry) const {
  // With no vector, entryCount() is 0, so every entry is out of range.
  if (entry < 0 || entry >= entryCount()) return nullptr;
  return &(*tracks_)[static_cast<std::size_t>(entry)];
}

void PlaylistModel::entriesReplaced() {
  // Entries may have moved, so the filter is rebuilt from a full scan, never narrowed.
  beginResetModel();
  refilter(false);
  endResetModel();
  emit entriesEdited();
}

void PlaylistModel::remap(bool narrowing) {
  // aboutToRemap comes before the reset so listeners can save the selection by entry while the old
  // rows still exist; remapped comes after, once the new rows exist.
  emit aboutToRemap();
  beginResetModel();
  refilter(narrowing);
  endResetModel();
  emit remapped();
}

void PlaylistModel::entriesChanged(const std::vector<int>& entries) {
  // An empty list does nothing, not even entriesEdited.
  if (entries.empty()) return;
  emit entriesEdited();
  if (filtered_) {
    // A changed entry that now matches while hidden, or is shown but no longer matches, changes
    // the row set. An example is tags read later that contain the filter text.
    const bool shownChanged =
        std::any_of(entries.begin(), entries.end(), [this](int e) { return matches(e) != (rowOf(e) >= 0); });
    if (shownChanged) {
      // A full remap replaces the per-cell updates below, because the row set itself has changed.
      remap(false);
      return;
    }
  }
  // One dataChanged spans the lowest to the highest changed row, including unchanged rows between
  // them; entries 4 and 9 shown at rows 1 and 3 repaint rows 1 to 3.
  int first = INT32_MAX;
  int last = -1;
  for (const int entry : entries) {
    const int row = rowOf(entry);
    // Hidden entries have no row to repaint.
    if (row < 0) continue;
    first = std::min(first, row);
    last = std::max(last, row);
  }
  // Only DisplayRole is named; the tooltip text comes from the same text() call.
  if (last >= 0) emit dataChanged(index(first, 0), index(last, ColumnCount - 1), {Qt::DisplayRole});
}

void PlaylistModel::setMark(int entry, bool paused) {
  const int old = marked_;
  marked_ = entry;
  paused_ = paused;
  // Both the previous and the new entry are repainted. When they are the same, as on a pause
  // toggle, the row is signalled twice, and -1 gives no row and is skipped.
  for (const int e : {old, entry}) {
    const int row = rowOf(e);
    if (row >= 0) emit dataChanged(index(row, Playing), index(row, Playing), {ListRowDelegate::kPlayingRole});
  }
}

QString PlaylistModel::text(int entry, int column) const {
  const TrackInfo* t = track(entry);
  if (t == nullptr) return {};
  switch (column) {
    case Artist: return fromUtf8(t->artist);
    case Title:
      if (!t->title.empty()) return fromUtf8(t->title);
      // An entry without a title shows nameOf_'s name, or the file name from its path when no
      // callback is set.
      return nameOf_ ? nameOf_(*t) : fileNameOf(fromUtf8(t->path));
    // A file not read yet has no length to show; a playlist file's stored one is shown.
    case Duration: return t->parsed || t->duration > 0 ? durationText(t->duration) : QString();
    case Album: return fromUtf8(t->album);
    // Track numbers of 0 or less show blank.
    case Track: return t->trackNumber > 0 ? QString::number(t->trackNumber) : QString();
    case Format: return t->parsed ? shortFormatText(t->format, fromUtf8(t->path)) : QString();
    default: return {};
  }
}

void PlaylistModel::setFilterText(const QString& text) {
  if (text == filter_) return;
  // A longer text can only match entries the shorter one matched.
  const bool narrowing = !filter_.isEmpty() && text.startsWith(filter_, Qt::CaseInsensitive);
  filter_ = text;
  bool ascii = true;
  // Any character of 0x80 or above turns off the byte search, and asciiFilter_ is left empty.
  for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
  asciiFilter_ = ascii ? text.toLatin1().toLower() : QByteArray();
  remap(narrowing);
}

bool PlaylistModel::matches(int entry) const {
  if (filter_.isEmpty()) return true;
  const TrackInfo* t = track(entry);
  if (t == nullptr) return false;
  if (!asciiFilter_.isEmpty()) {
    // An empty title is searched as the fallback name the Title column shows, so the filter
    // matches what the user sees.
    if (t->title.empty() ? text(entry, Title).contains(filter_, Qt::CaseInsensitive)
                         : containsAscii(t->title, asciiFilter_)) {
      return true;
    }
    // Artist and album bytes are searched as stored, with no QString built.
    return containsAscii(t->artist, asciiFilter_) || containsAscii(t->album, asciiFilter_);
  }
  // A non-ASCII filter compares the decoded column texts.
  for (const int column : {Title, Artist, Album}) {
    if (text(entry, column).contains(filter_, Qt::CaseInsensitive)) return true;
  }
  return false;
}

void PlaylistModel::refilter(bool narrowing) {
  if (filter_.isEmpty()) {
    filtered_ = false;
    // Swapping with an empty vector releases shown_'s memory, which clear() would keep.
    std::vector<int>().swap(shown_);
    return;
  }
  std::vector<int> shown;
  // Narrowing is valid only over an existing filter result. Keeping shown_'s order keeps it
  // ascending, which rowOf's binary search needs.
  if (narrowing && filtered_) {
    for (const int entry : shown_) {
      if (matches(entry)) shown.push_back(entry);
    }
  } else {
    const int count = entryCount();
    // Scanning in entry order fills shown_ in ascending order.
    for (int entry = 0; entry < count; ++entry) {
      if (matches(entry)) shown.push_back(entry);
    }
  }
  shown_ = std::move(shown);
  filtered_ = true;
}

int PlaylistModel::entryAt(int row) const {
  if (row < 0 || row >= rowCount()) return -1;
  // Unfiltered, row and entry are the same number.
  return filtered_ ? shown_[static_cast<std::size_t>(row)] : row;
}

int PlaylistModel::rowOf(int entry) const {
  if (entry < 0 || entry >= entryCount()) return -1;
  if (!filtered_) return entry;
  // The binary search finds the entry's position in shown_, which is its view row; an entry not
  // present is hidden.
  const auto at = std::lower_bound(shown_.begin(), shown_.end(), entry);
  return at != shown_.end() && *at == entry ? static_cast<int>(at - shown_.begin()) : -1;
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: no index has children.
  if (parent.isValid()) return 0;
  return filtered_ ? static_cast<int>(shown_.size()) : entryCount();
}

int PlaylistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
  const int entry = entryAt(index.row());
  if (entry < 0) return {};
  if (role == ListRowDelegate::kPlayingRole) {
    if (index.column() != Playing) return {};
    // Only the marked entry gets a mark; it shows paused or playing by paused_.
    return QVariant(entry != marked_ ? 0 : paused_ ? ListRowDelegate::kMarkPaused : ListRowDelegate::kMarkPlaying);
  }
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return text(entry, index.column());
  return {};
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // There is no vertical header text, and negative sections give nothing.
  if (orientation != Qt::Horizontal || section < 0) return {};
  if (role == Qt::DisplayRole && section < labels_.size()) return labels_[section];
  // An empty tooltip string gives no tooltip rather than an empty one.
  if (role == Qt::ToolTipRole && section < toolTips_.size() && !toolTips_[section].isEmpty()) return toolTips_[section];
  return {};
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
  // An invalid index, the space below the last row, still accepts drops.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

}  // namespace ui
