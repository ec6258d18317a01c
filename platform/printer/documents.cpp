/*
 * Turns each LPT1 print job into its own numbered document. Documents feeds every byte to an
 * LptInterpreter, and at end_job hands the finished pages to lpt_write under the next free job
 * number. The number is found once per device by scanning the target's folder (highest_job). It is
 * then kept in next_ and stepped past any document that already exists. lpt_attach registers
 * lpt_make_device as the device maker and checks the font at start, so a missing one is reported
 * before any job.
 */
#include "platform/printer/documents.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/printer/interpreter.h"
#include "platform/printer/render.h"

namespace {

// Cuts at the last dot: "out/NAME.pdf" gives "out/NAME"; a name with no dot comes back whole.
std::string without_extension(const std::string& target) {
    return target.substr(0, target.rfind('.'));
}

// Job `number`'s document as it is written (a PNG one names its pages).
std::string job_path(const std::string& target, int number) {
    // %04d pads to four digits but never cuts: job 7 of "NAME.pdf" is "NAME-0007.pdf", job 12345
    // is "NAME-12345.pdf".
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%04d", number);
    return without_extension(target) + suffix + target.substr(target.rfind('.'));
}

std::string folder_of(const std::string& target) {
    std::string folder = std::filesystem::path(target).parent_path().string();
    // A bare file name has no parent path, so its folder is the working one, "."; access and
    // directory_iterator need a non-empty path.
    return folder.empty() ? "." : folder;
}

// The highest job number of an existing document of `target`.
int highest_job(const std::string& target) {
    namespace fs = std::filesystem;
    // Only the file name part, because directory entries are compared by name alone,
    // case-sensitively and with the extension as the target spells it.
    std::string stem = fs::path(without_extension(target)).filename().string() + "-";
    std::string extension = target.substr(target.rfind('.'));
    int highest = 0;
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder ends the loop at once, leaving
    // 0, so numbering starts at 1.
    for (const auto& entry : fs::directory_iterator(folder_of(target), error)) {
        std::string name = entry.path().filename().string();
        if (name.size() <= stem.size() + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        std::string rest = name.substr(stem.size(), name.size() - stem.size() - extension.size());
        size_t digits = rest.find_first_not_of("0123456789");
        // Only names whose middle part starts with at least four digits count: "NAME-0003.pdf"
        // gives "0003"; a PNG page "NAME-0003-001.png" gives "0003-001", first non-digit at 4, so
        // job 3 counts too; "NAME-12.pdf" is skipped.
        if (digits < 4 || (digits == std::string::npos && rest.size() < 4)) continue;
        // At most nine digits go to atoi, so the number fits an int.
        int number = std::atoi(rest.substr(0, std::min<size_t>(digits, 9)).c_str());
        highest = std::max(highest, number);
    }
    return highest;
}

// A PrinterDevice that gathers one job in its interpreter: take gets each byte, end_job closes the
// job, and ready says whether the job may go on or a new one start.
class Documents : public PrinterDevice {
  public:
    Documents(std::string target, LptFormat format) : target_(std::move(target)), format_(format) {}

    bool ready() override {
        // A job under way stays ready so it is not cut off mid-stream; bytes_ counts even bytes
        // that printed nothing, such as control strings.
        if (interpreter_.has_pages() || bytes_ > 0) return true;
        // A new job needs the font for PDF and PNG, and a folder it may both write in and search.
        if (format_ != LptFormat::Text && !lpt_font_available(nullptr)) return false;
        return access(folder_of(target_).c_str(), W_OK | X_OK) == 0;
    }

    void take(uint8_t byte) override {
        interpreter_.put(byte);
        ++bytes_;
    }

    bool end_job() override {
        // A job with no page still goes through finish, which resets the carriage, form and escape
        // state for the next job; nothing is written and the job counts as done.
        bytes_ = 0;
        if (!interpreter_.has_pages()) {
            interpreter_.finish();
            return true;
        }
        std::vector<PrintedPage> pages = interpreter_.finish();
        // The folder is scanned only when the first printing job ends.
        if (next_ == 0) next_ = highest_job(target_) + 1;
        // Any number whose document exists (for PNG, its first page) is skipped, so files written
        // since the scan are kept.
        std::error_code error;
        while (std::filesystem::exists(lpt_job_document(target_, next_), error)) ++next_;
        // The number is used up even when the write fails; the error text is dropped and only
        // success or failure reaches the caller.
        return lpt_write(pages, format_, job_path(target_, next_++), nullptr) == 0;
    }

    void set_type(int type) override {
        // Types outside 0 to LPT_MODEL_COUNT - 1 are ignored and the current model stays.
        if (type >= 0 && type < LPT_MODEL_COUNT) interpreter_.set_model(static_cast<LptModel>(type));
    }

  private:
    std::string target_;
    LptFormat format_;
    LptInterpreter interpreter_;
    long bytes_ = 0;  // bytes of the open job
    int next_ = 0;    // the next job's number; 0 until the folder was looked at
};

}  // namespace

std::unique_ptr<PrinterDevice> lpt_make_device(const std::string& target) {
    LptFormat format;
    // A target without a .txt, .pdf or .png extension gets no device.
    if (!lpt_format_of(target, &format)) return nullptr;
    return std::make_unique<Documents>(target, format);
}

std::string lpt_job_document(const std::string& target, int number) {
    LptFormat format;
    std::string document = job_path(target, number);
    // For PNG, "NAME.png" and job 1 give "NAME-0001.png", then the first page,
    // "NAME-0001-001.png".
    if (lpt_format_of(target, &format) && format == LptFormat::Png) return lpt_png_page(document, 1);
    return document;
}

void lpt_attach() {
    printer_set_device_maker(lpt_make_device);
    const char* target = std::getenv("KESTLE_PRINTER");
    LptFormat format = LptFormat::Pdf;
    // An unset or empty variable means the default, PDF; a target in no document format returns
    // without checking the font.
    if (target && *target && !lpt_format_of(target, &format)) return;
    std::string error;
    // Only a message here: the device's ready() fails later for the same missing font.
    if (format != LptFormat::Text && !lpt_font_available(&error))
        std::fprintf(stderr, "Printing: %s; until then the printer reports an error.\n", error.c_str());
}
