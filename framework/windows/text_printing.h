// Printing a text window or the editor to a file or to the printer, and the print and plot
// set-up: the two destinations with their file names and page margins. The printer is the
// program's virtual printer: an A4 page at 300 dots per inch whose pages are written as PNG
// pictures into the spool folder of the data folder.
#pragma once
#include <string>
#include <vector>

namespace vr {

struct PrintSetup {
    int print_destination = 0;  // 0 printer, else file
    std::string print_file;
    int plot_destination = 0;
    std::string plot_file;
    // Left, top, right, bottom in hundredths of a millimetre.
    int print_margins[4] = {1000, 1600, 1000, 1600};
    int plot_margins[4] = {1600, 1000, 1600, 1000};
    bool plot_landscape = true;
    bool made = false;  // the set-up records exist
};
extern PrintSetup print_setup_state;

// The virtual printer's fixed capabilities.
struct PrinterCaps {
    int horz_res = 2480, vert_res = 3508;    // pixels
    int horz_size = 210, vert_size = 297;    // millimetres
    int dpi = 300;
};
constexpr PrinterCaps kVirtualPrinter{};

// Mode 0 sets the four values and makes the set-up records with the default printer; mode 1
// reads them back; mode 2 shows the printer set-up for printing, mode 3 for plotting: a dialog
// window "Page Setup" or "Plot Setup" (the four margins in fields, the printer and the paper, OK
// and Cancel), answered from the script in the terminal and by the user's keys and clicks at the
// front end. OK keeps the margins for the run once each is a whole number of 0 or more and they
// leave some of the page; a refused one is named and the dialog stays.
void print_setup(int* print_destination, std::string* print_file, int* plot_destination, std::string* plot_file,
                 int mode);
// Start-up and exit: the set-up from preferences 11, 48, 12, 49, and back into them.
void print_setup_from_preferences();
void print_setup_to_preferences();

// The page of the virtual printer for a text: character cell, first line, lines per page.
struct TextPage {
    int char_width = 0, line_height = 0;
    int left = 0, top = 0;
    int lines_per_page = 0;
};
TextPage text_page(const PrinterCaps& caps, const int margins[4]);

// Window 0 is the last activated text window, 5 the editor. Mode 1: from the first shown line;
// mode 2: the selected lines; mode 3: the selection, else all lines (page mode off) or the
// current page (page mode on); any other mode all lines. 0, -9998 or a message number.
int print_text_window(int window, int to_file, int ask, int mode, const char* file_name);
// The lines print_text_window would print.
std::vector<std::string> printed_lines(int window, int mode);
// Each page the virtual printer wrote last (paths of the PNG pictures).
extern std::vector<std::string> spooled_pages;
// The spool folder of the data folder (made when missing) and the first job number with no pages
// in it; false when the folder cannot be made.
bool new_spool_job(std::string& folder, int& job);
std::string spool_page_path(const std::string& folder, int job, int page);
// A relative name taken in the data folder, and that folder.
std::string print_file_name(const std::string& name);
std::string print_data_folder();
// True, with the message, while a lens file or a recorded command runs: their procedures may
// name files but not write them.
bool print_file_refused(const std::string& name);

// The abort procedure asks this before each line (tests cancel a job with it); null: the
// progress dialog's Cancel (a click on it, or Escape, Enter or Space at the front end; in the
// terminal an Escape typed ahead) cancels, looked for at each page and every 50 lines.
extern bool (*print_abort_requested)();
// The title of the progress dialog: the product's name.
std::string product_title();

// Handler entries 101 and 102.
int print_plot_destination_command();
int print_plot_setup_command();

void reset_text_printing_for_tests();

}  // namespace vr
