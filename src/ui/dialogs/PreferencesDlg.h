// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

#include "contract/DsdOutput.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

// Output device, DSD decode mode, Expand to RAM, MP3 gapless trimming and
// resampling of refused rates. Its outcome goes to the
// owner as a posted event (1 for OK, 0 for Cancel or close).
class PreferencesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit PreferencesDlg(QWidget* owner);

  // Fills the controls before showing. With no device names the list, the
  // radios and OK are disabled; the radios also in CD mode.
  bool refresh(const QStringList& deviceNames, const QString& configuredDevice, DsdOutput dsdOutput, bool expandToRam,
               unsigned ramSizeMB, bool cdMode);

  QString selectedDevice() const;  // at most 31 characters
  DsdOutput dsdOutputChecked() const;
  bool expandToRamChecked() const;
  int ramSizeMB() const;
  void setTrimEncoderDelay(bool on);
  bool trimEncoderDelayChecked() const;
  void setResampling(bool on);
  bool resamplingChecked() const;
  void setServing(bool on);
  bool servingChecked() const;
  // While playing, a note says when changes take effect.
  void setPlaying(bool playing);
  QLabel* playingNote() const { return playingNote_; }

  QComboBox* deviceList() const { return devices_; }
  QRadioButton* dopRadio() const { return dop_; }
  QRadioButton* nativeRadio() const { return native_; }
  QRadioButton* pcmRadio() const { return pcm_; }
  QCheckBox* resampleCheck() const { return resample_; }
  QCheckBox* serveCheck() const { return serve_; }
  QRadioButton* ramRadio() const { return ram_; }
  QLineEdit* ramSizeEdit() const { return ramSize_; }
  QCheckBox* trimCheck() const { return trim_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void finish(bool ok);

  QWidget* owner_;
  QComboBox* devices_;
  QRadioButton* dop_;
  QRadioButton* native_;
  QRadioButton* pcm_;
  QRadioButton* normal_;
  QRadioButton* ram_;
  QLineEdit* ramSize_;
  QCheckBox* trim_;
  QCheckBox* resample_;
  QCheckBox* serve_;
  QLabel* playingNote_ = nullptr;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace ui
