// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/AboutDlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/VersionListCtrl.h"

namespace ui {

namespace {
// The records are fixed-size arrays; a name that fills them has no terminator.
QString fixedText(const char* text, std::size_t size) {
  // strnlen stops at size, so a name that fills its array is read up to the array's end and no
  // further.
  return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, size)));
}
}  // namespace

AboutDlg::AboutDlg(QWidget* owner)
    : QDialog(owner),
      version_(new QLabel(versionText(), this)),
      plugins_(new VersionListCtrl(this)),
      ok_(new QPushButton(tr("OK"), this)) {
  setWindowTitle(tr("About Quelda"));
  // Window-modal blocks input only to the owner window and its parents, not to the whole
  // application.
  setWindowModality(Qt::WindowModal);
  auto* icon = new QLabel(this);
  icon->setPixmap(
      QPixmap(QStringLiteral(":/png/quelda.png")).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  auto* name = new QLabel(QStringLiteral("Quelda"), this);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  // The licence identifier itself stays untranslated.
  auto* licence = new QLabel(tr("License: %1").arg(QStringLiteral("GPL-3.0-or-later")), this);
  auto* top = new QGridLayout;
  // The icon spans the three text rows on the left; the name and licence span both text columns.
  top->addWidget(icon, 0, 0, 3, 1);
  top->addWidget(name, 0, 1, 1, 2);
  top->addWidget(new QLabel(tr("Version"), this), 1, 1);
  top->addWidget(version_, 1, 2);
  top->addWidget(licence, 2, 1, 1, 2);
  // Only the value column stretches, so the labels keep their width next to the values.
  top->setColumnStretch(2, 1);

  plugins_->setColumnCount(3);
  plugins_->setHeaderLabels({tr("Plugin name"), tr("Extension"), tr("Version")});
  plugins_->setColumnWidth(0, 200);
  plugins_->setColumnWidth(1, 100);
  plugins_->setColumnWidth(2, 100);
  // Single selection lets one plug-in row be highlighted at a time.
  plugins_->setSelectionMode(QAbstractItemView::SingleSelection);
  plugins_->setMinimumSize(420, 200);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(plugins_);
  layout->addLayout(buttons);
  // OK goes through finish(), so the dialog is hidden and emits closed() instead of accept().
  connect(ok_, &QPushButton::clicked, this, &AboutDlg::finish);
}

QString AboutDlg::versionText() {
  // The three version parts are joined with dots, for example 1.4.2.
  return QString::asprintf("%d.%d.%d", QUELDA_VERSION_MAJOR, QUELDA_VERSION_MINOR, QUELDA_VERSION_PATCH);
}

void AboutDlg::setPlugins(const std::vector<_tagPluginVersionInfo>& plugins) {
  // clear() deletes the earlier rows, so each call replaces the list.
  plugins_->clear();
  for (const _tagPluginVersionInfo& info : plugins) {
    // An item made with the list as parent is appended as a top-level row.
    auto* row = new QTreeWidgetItem(plugins_);
    // The " Plugin" suffix is appended untranslated.
    row->setText(0, fixedText(info.name, sizeof info.name) + QStringLiteral(" Plugin"));
    row->setText(1, fixedText(info.extensions, sizeof info.extensions));
    row->setText(2, QString::asprintf("%u.%u.%u", info.version[0], info.version[1], info.version[2]));
  }
}

void AboutDlg::finish() {
  // The dialog is hidden, not deleted, so it can be shown again. closed() tells the owner it went
  // away.
  hide();
  emit closed();
}

void AboutDlg::closeEvent(QCloseEvent* event) {
  // The close is ignored and finish() hides the dialog instead, so the window button, Escape and
  // OK all end the same way.
  event->ignore();
  finish();
}

void AboutDlg::keyPressEvent(QKeyEvent* event) {
  // Escape would otherwise call reject(); here it takes the same path as OK.
  if (event->key() == Qt::Key_Escape) {
    finish();
    return;
  }
  // All other keys keep QDialog's handling, such as Enter pressing the default button.
  QDialog::keyPressEvent(event);
}

}  // namespace ui
