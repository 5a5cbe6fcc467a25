// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/PropertiesDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

PropertiesDlg::PropertiesDlg(QWidget* owner)
    : QDialog(owner), fileName_(new QLineEdit(this)), title_(new QLineEdit(this)), artist_(new QLineEdit(this)) {
  setWindowTitle(tr("Properties"));
  auto* form = new QFormLayout;
  for (QLineEdit* edit : {fileName_, title_, artist_}) {
    edit->setReadOnly(true);
    edit->setMinimumWidth(320);
  }
  form->addRow(tr("Filename"), fileName_);
  form->addRow(tr("Title"), title_);
  form->addRow(tr("Artist"), artist_);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::hide);
}

void PropertiesDlg::setEntry(const QString& fileName, const QString& title, const QString& artist) {
  fileName_->setText(fileName);
  title_->setText(title);
  artist_->setText(artist);
}

}  // namespace ui
