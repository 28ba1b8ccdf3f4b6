#include "ui/about_dialog.h"

#include <QMessageBox>
#include <QtGlobal>

#include "frontend/version_info.h"

namespace quorvel {

QString about_text() {
  std::vector<ComponentVersion> components = runtime_versions();
  // qVersion is the library loaded now, not QT_VERSION_STR from the build.
  components.push_back({"Qt", qVersion()});
  return QString::fromStdString(version_lines(components)).trimmed();
}

void show_about_dialog(QWidget* parent) {
  QMessageBox::about(parent, QStringLiteral("About Quorvel"),
                     QStringLiteral("Quorvel counts linguistic patterns in corpora.\n\n") + about_text());
}

}  // namespace quorvel
