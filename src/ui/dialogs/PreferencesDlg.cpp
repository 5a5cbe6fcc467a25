// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/PreferencesDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "ui/WindowEvent.h"

namespace ui {

// Every control is created here with the dialog as parent, so Qt deletes them with it;
// playingNote_ is the only one made later, in the body.
PreferencesDlg::PreferencesDlg(QWidget* owner)
    : QDialog(owner),
      owner_(owner),
      devices_(new QComboBox(this)),
      dop_(new QRadioButton(tr("DSD over PCM"), this)),
      native_(new QRadioButton(tr("DSD Native"), this)),
      pcm_(new QRadioButton(tr("PCM"), this)),
      normal_(new QRadioButton(tr("Normal"), this)),
      ram_(new QRadioButton(tr("Expand to RAM (Needs More Memory)"), this)),
      ramSize_(new QLineEdit(this)),
      trim_(new QCheckBox(tr("Trim encoder delay and padding"), this)),
      resample_(new QCheckBox(tr("Resample when the device lacks the rate"), this)),
      serve_(new QCheckBox(tr("Allow control from other programs (MPD protocol)"), this)),
      ok_(new QPushButton(tr("OK"), this)),
      cancel_(new QPushButton(tr("Cancel"), this)) {
  setWindowTitle(tr("Preferences"));
  setWindowModality(Qt::WindowModal);

  auto* decode = new QGroupBox(tr("Decode Mode"), this);
  auto* decodeLayout = new QVBoxLayout(decode);
  decodeLayout->addWidget(dop_);
  decodeLayout->addWidget(native_);
  decodeLayout->addWidget(pcm_);
  // The button group keeps the three decode modes exclusive, so refresh checking one clears the
  // other two.
  auto* decodeGroup = new QButtonGroup(this);
  decodeGroup->addButton(dop_);
  decodeGroup->addButton(native_);
  decodeGroup->addButton(pcm_);

  auto* handling = new QGroupBox(tr("Audio Data Handling"), this);
  auto* handlingLayout = new QGridLayout(handling);
  handlingLayout->addWidget(normal_, 0, 0, 1, 3);
  handlingLayout->addWidget(ram_, 1, 0, 1, 3);
  // Both the length cap and the validator allow at most eight digits and nothing else, so
  // ramSizeMB never sees a sign or a letter and 99999999 is the largest value; an empty field
  // passes the validator.
  ramSize_->setMaxLength(8);
  ramSize_->setAlignment(Qt::AlignRight);
  ramSize_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), ramSize_));
  handlingLayout->addWidget(ramSize_, 2, 1);
  handlingLayout->addWidget(new QLabel(tr("MB"), handling), 2, 2);
  // Column 0 is empty on the size row, so its minimum width indents the size box under the radio
  // texts.
  handlingLayout->setColumnMinimumWidth(0, 24);
  auto* handlingGroup = new QButtonGroup(this);
  handlingGroup->addButton(normal_);
  handlingGroup->addButton(ram_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  ok_->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Device"), this));
  layout->addWidget(devices_);
  layout->addWidget(decode);
  layout->addWidget(handling);
  layout->addWidget(trim_);
  layout->addWidget(resample_);
  serve_->setToolTip(
      tr("MPD clients on this computer can play, pause and edit the playlist; "
         "the [Server] section of config.ini sets the port, address and passwords"));
  layout->addWidget(serve_);
  // Hidden until setPlaying(true); word wrap lets the long sentence take more lines instead of
  // widening the dialog.
  playingNote_ = new QLabel(tr("Playing now: changes apply from the next track, or after Stop."), this);
  playingNote_->setWordWrap(true);
  playingNote_->hide();
  layout->addWidget(playingNote_);
  layout->addLayout(buttons);
  devices_->setMinimumWidth(300);

  connect(ok_, &QPushButton::clicked, this, [this] { finish(true); });
  connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
}

bool PreferencesDlg::refresh(const QStringList& deviceNames, const QString& configuredDevice, DsdOutput dsdOutput,
                             bool expandToRam, unsigned ramSizeMB, bool cdMode) {
  devices_->clear();
  const bool any = !deviceNames.isEmpty();
  if (any) {
    devices_->addItems(deviceNames);
    int chosen = 0;
    for (int i = 0; i < deviceNames.size(); ++i) {
      // The first name that starts with the configured one wins, else index 0; an empty configured
      // name never matches. With "USB DAC A" and "USB DAC B" and "USB DAC B" configured, index 1
      // is chosen, and a name cut to 31 characters by selectedDevice still finds its full entry.
      if (!configuredDevice.isEmpty() && deviceNames[i].startsWith(configuredDevice)) {
        chosen = i;
        break;
      }
    }
    devices_->setCurrentIndex(chosen);
  }
  devices_->setEnabled(any);
  // In CD mode the decode radios are disabled but still checked below, so the stored choice shows
  // and dsdOutputChecked still reads it.
  dop_->setEnabled(any && !cdMode);
  native_->setEnabled(any && !cdMode);
  pcm_->setEnabled(any && !cdMode);
  ok_->setEnabled(any);
  (dsdOutput == DsdOutput::Native ? native_ : dsdOutput == DsdOutput::Pcm ? pcm_ : dop_)->setChecked(true);
  (expandToRam ? ram_ : normal_)->setChecked(true);
  ramSize_->setText(QString::number(ramSizeMB));
  return true;
}

// With no devices the list is empty and this returns an empty string.
QString PreferencesDlg::selectedDevice() const { return devices_->currentText().left(31); }
DsdOutput PreferencesDlg::dsdOutputChecked() const {
  // Native is tested first, then Pcm; Dop is the answer when neither is checked.
  return native_->isChecked() ? DsdOutput::Native : pcm_->isChecked() ? DsdOutput::Pcm : DsdOutput::Dop;
}
bool PreferencesDlg::expandToRamChecked() const { return ram_->isChecked(); }
void PreferencesDlg::setTrimEncoderDelay(bool on) { trim_->setChecked(on); }
bool PreferencesDlg::trimEncoderDelayChecked() const { return trim_->isChecked(); }
void PreferencesDlg::setResampling(bool on) { resample_->setChecked(on); }
bool PreferencesDlg::resamplingChecked() const { return resample_->isChecked(); }
void PreferencesDlg::setServing(bool on) { serve_->setChecked(on); }
bool PreferencesDlg::servingChecked() const { return serve_->isChecked(); }

void PreferencesDlg::setPlaying(bool playing) {
  playingNote_->setVisible(playing);
  // adjustSize grows the dialog to fit the shown note and shrinks it again once the note hides.
  adjustSize();
}

int PreferencesDlg::ramSizeMB() const {
  bool ok = false;
  // Text that does not parse, such as the empty field after the user clears it, gives 0; "0042"
  // gives 42.
  const int value = ramSize_->text().toInt(&ok);
  return ok ? value : 0;
}

void PreferencesDlg::finish(bool ok) {
  hide();
  // Same hand-off as the other dialogs: a posted event, 1 for OK and 0 otherwise, handled by the
  // owner after this returns.
  QCoreApplication::postEvent(owner_, new WindowEvent(WindowEvent::PreferencesClosed, 0, ok ? 1 : 0));
}

void PreferencesDlg::closeEvent(QCloseEvent* event) {
  // The close box counts as Cancel and the widget is kept for the next refresh.
  event->ignore();
  finish(false);
}

void PreferencesDlg::keyPressEvent(QKeyEvent* event) {
  // Escape is turned into Cancel here, since QDialog's own Escape handling would reject without
  // posting anything to the owner.
  if (event->key() == Qt::Key_Escape) {
    finish(false);
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ui
