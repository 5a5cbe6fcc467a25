// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <vector>

#include "logic/TrackInfo.h"

namespace ui {

// The playlist's rows, read on demand from the window's list of entries: no
// per-row objects, so a list of 100,000 entries costs what its entries cost.
// The filter is a row mapping kept here: view rows are the entries it shows,
// in order; "entry" below is always the index in the full list.
class PlaylistModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Logical columns. The first four keep the places older settings files know;
  // the header shows them in its own order.
  enum Column : int { Playing, Artist, Title, Duration, Album, Track, Format, ColumnCount };
  // The name shown for an entry without a title.
  using NameOf = std::function<QString(const TrackInfo&)>;

  explicit PlaylistModel(QObject* parent = nullptr);

  // The entries shown; the vector is read, never kept in a copy. Call
  // entriesReplaced() after every change of its size or order.
  void setTracks(const std::vector<TrackInfo>* tracks);
  void setNameOf(NameOf nameOf) { nameOf_ = std::move(nameOf); }
  void setHeaderLabels(QStringList labels, QStringList toolTips = {});

  void entriesReplaced();
  // Entries changed in place (tags and lengths read since): their cells, and
  // whether the filter shows them.
  void entriesChanged(const std::vector<int>& entries);

  // The current entry's mark: -1 for none.
  void setMark(int entry, bool paused);
  int markedEntry() const { return marked_; }
  bool markPaused() const { return paused_; }

  QString text(int entry, int column) const;
  int entryCount() const;

  // Shows only entries whose title, artist or album hold `text` (any case); empty shows all.
  void setFilterText(const QString& text);
  const QString& filterText() const { return filter_; }
  bool matches(int entry) const;
  // View row to entry, and back (-1: hidden or out of range).
  int entryAt(int row) const;
  int rowOf(int entry) const;
  int shownCount() const { return rowCount(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // Around a change of the shown entries by the filter, so the view can keep
  // its selection by entry. Not sent by entriesReplaced(): the entries moved.
  void aboutToRemap();
  void remapped();
  // After entriesReplaced() and entriesChanged(), shown or not.
  void entriesEdited();

 private:
  const TrackInfo* track(int entry) const;
  // Recomputes the shown entries; `narrowing`: only those shown now can match.
  void refilter(bool narrowing);
  void remap(bool narrowing);

  const std::vector<TrackInfo>* tracks_ = nullptr;
  NameOf nameOf_;
  QStringList labels_;
  QStringList toolTips_;
  QString filter_;
  QByteArray asciiFilter_;  // lower case; set when the filter is plain ASCII
  bool filtered_ = false;   // false: every entry is shown, row == entry
  std::vector<int> shown_;  // the shown entries when filtered
  int marked_ = -1;
  bool paused_ = false;
};

}  // namespace ui
