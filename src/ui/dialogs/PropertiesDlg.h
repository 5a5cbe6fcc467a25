#pragma once

#include <QDialog>

class QLineEdit;

namespace ui {

// File name, title and artist of one playlist entry, read-only.
class PropertiesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit PropertiesDlg(QWidget* owner);

  void setEntry(const QString& fileName, const QString& title, const QString& artist);
  QLineEdit* fileNameEdit() const { return fileName_; }
  QLineEdit* titleEdit() const { return title_; }
  QLineEdit* artistEdit() const { return artist_; }

 private:
  QLineEdit* fileName_;
  QLineEdit* title_;
  QLineEdit* artist_;
};

}  // namespace ui
