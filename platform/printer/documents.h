// LPT1's documents: the printer device that lays out each print job
// (interpreter.h) and writes it as a numbered document beside the name
// KESTLE_PRINTER gives, never over an existing file:
//
//   NAME.pdf  ->  NAME-0001.pdf, NAME-0002.pdf, ...
//   NAME.txt  ->  NAME-0001.txt, ...
//   NAME.png  ->  NAME-0001-001.png, NAME-0001-002.png, ... (job 1, its pages)
//
// The first job of a run takes the number after the highest one already in
// the folder; a job that prints no page writes nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/bios/printer.h"

// The device for a target with a document extension (render.h); null for
// any other target, which keeps the raw bytes.
std::unique_ptr<PrinterDevice> lpt_make_device(const std::string& target);

// The name of job `number`'s document (for PNG, that of its first page).
std::string lpt_job_document(const std::string& target, int number);

// Attaches the document printer to LPT1 for the machine_reset that follows.
// A PDF or PNG target (KESTLE_PRINTER, or the default) whose font is missing
// gets a message on stderr, and the printer reports an I/O error.
void lpt_attach();
