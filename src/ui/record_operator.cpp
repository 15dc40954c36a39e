/*
 * Writes each operator event as one tab-separated line to a file descriptor while giving the
 * silent operator's answers; progress records equal to the last one written are skipped.
 */
#include "ui/record_operator.h"

#include <cerrno>
#include <unistd.h>

namespace tn6200 {

std::string RecordField(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return s;
}

void RecordOperator::Write(const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(outFd_, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried, and short writes loop until the whole line,
        // newline included, is out.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the watcher went away: the job goes on without it
        done += static_cast<std::size_t>(n);
    }
}

int RecordOperator::MessageBox(std::string_view text, std::string_view caption, unsigned style)
{
    Write("message\t" + RecordField(caption) + "\t" + RecordField(text));
    return SilentOperatorUi::MessageBox(text, caption, style);
}

void RecordOperator::ShowProgress(const ProgressWindow& window)
{
    const std::string line = "progress\t" + std::to_string(window.Percent()) + "\t" +
                             RecordField(window.Field(kFieldStatus)) + "\t" +
                             RecordField(window.Field(kFieldDetail)) + "\t" + RecordField(window.title);
    // Comparing the whole formatted record means any change in percent, status, detail or title
    // writes a new line.
    if (line == last_)
        return;
    last_ = line;
    Write(line);
}

void RecordOperator::CloseProgress()
{
    // Forgetting the last record lets the next window's first progress record print even if it is
    // identical.
    last_.clear();
    Write("closed");
}

int RecordOperator::ShowErrorWindow(const ErrorWindowView& view)
{
    Write("error\t" + RecordField(view.numberText));
    return SilentOperatorUi::ShowErrorWindow(view);
}

} // namespace tn6200
