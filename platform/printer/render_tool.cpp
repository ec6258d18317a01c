/*
 * Command-line front end: parses the printer type and two file names, checks the output format
 * before reading any input, feeds the whole input to one LptInterpreter and writes its pages with
 * lpt_write. Every failure goes through fail, which prints to stderr and gives exit status 1.
 */
#include "platform/printer/render_tool.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/printer/interpreter.h"
#include "platform/printer/render.h"

namespace {

constexpr const char* kUsage =
    "usage: lpt-render [--type epson|brother|tandy|toshiba|0-3] INPUT OUTPUT.pdf|OUTPUT.png|OUTPUT.txt\n";

bool parse_type(const std::string& text, LptModel* model) {
    const char* names[] = {"epson", "brother", "tandy", "toshiba"};
    for (int i = 0; i < LPT_MODEL_COUNT; ++i) {
        // Name or index, compared exactly: "tandy" or "2" work, "Tandy" or "02" do not.
        if (text == names[i] || text == std::to_string(i)) {
            *model = static_cast<LptModel>(i);
            return true;
        }
    }
    return false;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "lpt-render: %s\n", message.c_str());
    return 1;
}

}  // namespace

int lpt_render_main(int argc, char** argv) {
    LptModel model = LptModel::Epson;
    std::string files[2];
    int file_count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Options may come anywhere among the files; a trailing --type with no value is an error.
        if (argument == "--type" || argument == "-t") {
            if (i + 1 >= argc || !parse_type(argv[++i], &model))
                return fail(std::string("unknown printer type\n") + kUsage);
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (file_count < 2) {
            // The first plain argument is the input, the second the output; a third fails below.
            files[file_count++] = argument;
        } else {
            return fail(std::string("too many arguments\n") + kUsage);
        }
    }
    if (file_count != 2) return fail(std::string("an input and an output are needed\n") + kUsage);
    LptFormat format;
    if (!lpt_format_of(files[1], &format))
        return fail(files[1] + ": the output must end in .pdf, .png or .txt");

    std::string bytes;
    // An input of "-" is read from standard input to its end.
    if (files[0] == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(files[0], std::ios::binary);
        if (!in) return fail(files[0] + ": " + std::strerror(errno));
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    LptInterpreter interpreter(model);
    interpreter.put(bytes);
    std::string error;
    // The capture is one job: finish returns all its pages at once.
    if (lpt_write(interpreter.finish(), format, files[1], &error) != 0) return fail(error);
    return 0;
}
