#pragma once
// The settings dialog of our movie exporters: video codec, size, frame rate
// and bit rate; audio codec, sample rate, channels and bit rate; for the
// simple conversion also the exporter and the file to write (OK stays
// disabled until a file is named).
#include <QDialog>

#include "platform/quicktime/Components.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace qt::ui {

class ExportSettingsDialog : public QDialog {
public:
    explicit ExportSettingsDialog(const ExportDialogRequest &request, QWidget *parent = nullptr);
    // The request with the dialog's values.
    ExportDialogRequest Result() const;

private:
    void chooseDestination();

    ExportDialogRequest request_;
    QComboBox *exporter_ = nullptr;
    QLineEdit *destination_ = nullptr;
    QComboBox *videoCodec_ = nullptr;
    QSpinBox *width_ = nullptr;
    QSpinBox *height_ = nullptr;
    QDoubleSpinBox *frameRate_ = nullptr;
    QSpinBox *videoBitRate_ = nullptr;
    QComboBox *audioCodec_ = nullptr;
    QComboBox *sampleRate_ = nullptr;
    QComboBox *channels_ = nullptr;
    QSpinBox *audioBitRate_ = nullptr;
};

// Installs the dialog as the movie toolbox's settings dialog: an export on a
// worker thread waits while the dialog is shown on the event-loop thread, or
// until the worker's stop (qt::ThreadStop) is requested, which closes the
// dialog as cancelled. The event-loop thread never waits for the worker.
void InstallExportSettingsDialog();

} // namespace qt::ui
