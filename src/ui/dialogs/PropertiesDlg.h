// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "contract/AudioInfo.h"
#include "contract/AudioTagInfo.h"

class QFormLayout;
class QLineEdit;

namespace ui {

// One playlist entry, read-only: where it is, what the stream is, every tag.
class PropertiesDlg : public QDialog {
  Q_OBJECT
 public:
  struct Entry {
    QString fileName;
    QString path;
    audioInfo_t format{};
    double duration = 0.0;   // seconds
    std::int64_t size = -1;  // bytes; -1 when unknown
    audioTagInfo_t tags;
  };

  explicit PropertiesDlg(QWidget* owner);

  void setEntry(const Entry& entry);
  // The row's shown text, by its label as the user reads it (for tests).
  QString fieldText(const QString& label) const;

 private:
  QLineEdit* addRow(QFormLayout* form, const QString& label);

  QLineEdit* fileName_;
  QLineEdit* path_;
  QLineEdit* format_;
  QLineEdit* rate_;
  QLineEdit* bits_;
  QLineEdit* channels_;
  QLineEdit* length_;
  QLineEdit* size_;
  QLineEdit* title_;
  QLineEdit* artist_;
  QLineEdit* album_;
  QLineEdit* albumArtist_;
  QLineEdit* track_;
  QLineEdit* disc_;
  QLineEdit* date_;
  QLineEdit* genre_;
  QLineEdit* composer_;
  std::vector<std::pair<QString, QLineEdit*>> rows_;
};

}  // namespace ui
