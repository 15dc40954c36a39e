#pragma once
// The operator of a tn6200 run that another program watches (the station's job processes):
// every change of the progress window and every message becomes one line of tab-separated
// fields on a file descriptor, and nobody is asked anything (questions take the answer that
// changes nothing on the handset, as the silent operator's do).
//
//   progress <TAB> percent <TAB> status <TAB> detail <TAB> title
//   message  <TAB> caption <TAB> text
//   error    <TAB> number
//   closed
//
// Tabs and line breaks inside a text become spaces, so one record is always one line.
#include "ui/operator_ui.h"

#include <string>
#include <string_view>

namespace tn6200 {

class RecordOperator : public SilentOperatorUi {
public:
    explicit RecordOperator(int outFd = 2) : outFd_(outFd) {}

    int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
    void ShowProgress(const ProgressWindow& window) override;
    void CloseProgress() override;
    int ShowErrorWindow(const ErrorWindowView& view) override;

private:
    void Write(const std::string& line);

    int outFd_;
    std::string last_; // the last progress record written (the elapsed time alone never repeats one)
};

// The text as one field of a record: tabs, carriage returns and line feeds become spaces.
std::string RecordField(std::string_view text);

} // namespace tn6200
