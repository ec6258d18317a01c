// What each row of the reports menu and the two catalogue label rows of the
// label menu do once the catalogue is open: the selection prompts, the
// typed values into the field buffers, the report title, the report.
#pragma once

// Rows of the reports menu, in order.
enum ReportRow : int {
    REPORT_DETAIL,
    REPORT_TRAY,
    REPORT_FILENAME,
    REPORT_CATEGORY,
    REPORT_SUBJECT,
    REPORT_TITLE,
    REPORT_ROW_COUNT,
};

void run_index_report(int row);
// Labels of the catalogued diskettes by cataloguing date or by tray.
void run_label_run(bool by_date);
