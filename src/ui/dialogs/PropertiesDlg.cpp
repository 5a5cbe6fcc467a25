// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/PropertiesDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "contract/PluginType.h"
#include "ui/TrackText.h"

namespace ui {

namespace {

// The explicit byte count decodes the whole std::string, embedded nulls included, without scanning
// for a terminator.
QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// addRow records each label with its edit, so rows_ follows the order shown and fieldText finds a
// row by the same translated label.
PropertiesDlg::PropertiesDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(tr("Properties"));
  auto* form = new QFormLayout;
  fileName_ = addRow(form, tr("Filename"));
  path_ = addRow(form, tr("Path"));
  format_ = addRow(form, tr("Format"));
  rate_ = addRow(form, tr("Sample rate"));
  bits_ = addRow(form, tr("Bits"));
  channels_ = addRow(form, tr("Channels"));
  length_ = addRow(form, tr("Length"));
  size_ = addRow(form, tr("Size"));
  title_ = addRow(form, tr("Title"));
  artist_ = addRow(form, tr("Artist"));
  album_ = addRow(form, tr("Album"));
  albumArtist_ = addRow(form, tr("Album artist"));
  track_ = addRow(form, tr("Track"));
  disc_ = addRow(form, tr("Disc"));
  date_ = addRow(form, tr("Date"));
  genre_ = addRow(form, tr("Genre"));
  composer_ = addRow(form, tr("Composer"));
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // OK only hides, so the dialog and its rows stay for the next setEntry.
  connect(ok, &QPushButton::clicked, this, &QDialog::hide);
}

QLineEdit* PropertiesDlg::addRow(QFormLayout* form, const QString& label) {
  auto* edit = new QLineEdit(this);
  edit->setReadOnly(true);
  edit->setMinimumWidth(320);
  form->addRow(label, edit);
  rows_.emplace_back(label, edit);
  return edit;
}

QString PropertiesDlg::fieldText(const QString& label) const {
  // A linear search over the 17 rows; the first matching label wins and an unknown label gives an
  // empty string.
  for (const auto& [name, edit] : rows_) {
    if (name == label) return edit->text();
  }
  return {};
}

void PropertiesDlg::setEntry(const Entry& e) {
  fileName_->setText(e.fileName);
  path_->setText(e.path);
  // setText leaves the cursor at the end; moving it to 0 shows the start of a long path.
  path_->setCursorPosition(0);
  const audioInfo_t& f = e.format;
  // A formatType of 0 leaves format, rate, bits and channels empty; length, size and tags are
  // still filled.
  const bool known = f.formatType != 0;
  format_->setText(known ? formatName(f.formatType, e.path) : QString());
  if (!known) {
    rate_->clear();
    bits_->clear();
    channels_->clear();
  } else if (PluginType::isDsd(f.formatType)) {
    // DSD is one bit at the DSD rate; the delivered rate is only our own framing.
    rate_->setText(QLocale().toString(std::uint64_t{f.sampleRate} * f.frameRatio) + QStringLiteral(" Hz"));
    bits_->setText(QStringLiteral("1"));
  } else {
    rate_->setText(QLocale().toString(f.sampleRate) + QStringLiteral(" Hz"));
    bits_->setText(QString::number(f.bitsPerSample) + (f.isFloat ? tr(" (float)") : QString()));
  }
  // Only set when the format is known; the unknown branch has already cleared it.
  if (known) channels_->setText(QString::number(f.channels));
  length_->setText(timeText(wholeSeconds(e.duration), TimeForm::LongMinutes));
  // Any negative size, such as the default -1, leaves the row empty.
  size_->setText(e.size < 0 ? QString() : QLocale().toString(static_cast<qlonglong>(e.size)) + tr(" bytes"));
  const audioTagInfo_t& t = e.tags;
  // Pointers into e.tags pair each of the nine tags with its row, so one loop fills them all and
  // each starts scrolled to its beginning.
  const std::pair<QLineEdit*, const std::string*> tags[] = {
      {title_, &t.title},       {artist_, &t.artist},   {album_, &t.album}, {albumArtist_, &t.albumArtist},
      {track_, &t.trackNumber}, {disc_, &t.discNumber}, {date_, &t.date},   {genre_, &t.genre},
      {composer_, &t.composer}};
  for (const auto& [edit, text] : tags) {
    edit->setText(fromUtf8(*text));
    edit->setCursorPosition(0);
  }
}

}  // namespace ui
