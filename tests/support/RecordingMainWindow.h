#pragma once

// The main window as the catalogue engine and the windows see it through gfrmMain: a double
// that records what they ask of it.

#include "catalogue/startup/MainWindowServices.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class RecordingMainWindow : public MainWindowServices {
 public:
  void pubDBOpen(const QString&) override {}
  void pubStatus(const QString& text) override {
    statuses << text;
    if (onStatus) onStatus(text);
  }
  void pubVolumeSelect(int32_t vid) override { calls << QStringLiteral("volume %1").arg(vid); }
  void SetStatusPanel1(const QString& text) override { panelTexts << text; }
  void pubRefreshFonts() override { ++fontRefreshes; }
  bool FolderPaneShowsFolder() const override { return folderShown; }
  void ShowPath() override { ++pathsShown; }
  bool pubFolderSelect(int32_t vid, int32_t pid) override {
    calls << QStringLiteral("folder %1|%2").arg(vid).arg(pid);
    return folderFound;
  }
  void pubFileListSelect(int32_t fid) override { calls << QStringLiteral("file %1").arg(fid); }

  QStringList statuses;                          // pubStatus, in order
  std::function<void(const QString&)> onStatus;  // run at each pubStatus
  QStringList panelTexts;                        // SetStatusPanel1, in order
  QStringList calls;                             // "volume vid", "folder vid|pid", "file fid"
  bool folderFound = true;                       // what pubFolderSelect answers
  bool folderShown = false;                      // what FolderPaneShowsFolder answers
  int fontRefreshes = 0;
  int pathsShown = 0;
};
