// The PDF and PNG writers behind lpt_write (render.h).
#pragma once

#include <string>
#include <vector>

#include "platform/printer/page.h"

int lpt_write_pdf(const std::vector<PrintedPage>& pages, const std::string& path, std::string* error);
int lpt_write_png(const std::vector<PrintedPage>& pages, const std::string& path, std::string* error);
