// The Dispersion tab: the dispersion table of the last search (one row per
// label: total, rate per 1,000 words, range, DP, DPnorm) above the
// dispersion plot of one label. The tab shows what it is given and says
// what the user asked for; the window does the asking's work. GUI thread
// only.
#pragma once

#include <QWidget>

#include "core/model/report_table.h"
#include "ui/dispersion_plot.h"
#include "ui/report_table_view.h"

class QPushButton;

namespace quorvel {

class DispersionTab final : public QWidget {
  Q_OBJECT

 public:
  explicit DispersionTab(QWidget* parent = nullptr);

  // Replaces the table; the plot stays until a label is plotted anew.
  void show_table(ReportTable table);
  void show_plot(PlotData data);

  ReportTableView* table = nullptr;
  DispersionPlot* plot = nullptr;
  QPushButton* plot_button = nullptr;
  QPushButton* save_table_button = nullptr;
  QPushButton* save_plot_button = nullptr;

 signals:
  void plot_requested(const QString& label);  // Plot, or a double-click on a row
  void save_table_requested();
  void save_plot_requested();
  void collocates_requested(const QString& label);  // a row's context menu

 private:
  void request_plot_of_current_row();
  QString label_at(const QModelIndex& index) const;
};

}  // namespace quorvel
