// lpt-render: printer bytes captured earlier as PDF, PNG or text (render_tool.h).
#include "platform/printer/render_tool.h"

int main(int argc, char** argv) {
    return lpt_render_main(argc, argv);
}
