// The Sample dialog: how many lines to draw at random, with which seed (shown,
// and settable so that a sample can be drawn again), spread over files or
// groups or not. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "core/model/sampling.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace quorvel {

// What the dialog asks about, and its first answers.
struct SampleQuestion {
  QString what;  // "NEG in all 12 files: 3,120 lines"
  std::uint64_t size = kDefaultSampleSize;
  std::uint64_t seed = 0;
  SampleStrata strata = SampleStrata::none;
  bool groups_available = false;  // the files fall into groups
};

struct SampleAnswer {
  std::uint64_t size = kDefaultSampleSize;
  std::uint64_t seed = 0;
  SampleStrata strata = SampleStrata::none;
};

class SampleDialog final : public QDialog {
  Q_OBJECT

 public:
  SampleDialog(const SampleQuestion& question, QWidget* parent);

  SampleAnswer answer() const;

  QSpinBox* size_var = nullptr;
  QLineEdit* seed_var = nullptr;
  QComboBox* strata_var = nullptr;
};

}  // namespace quorvel
