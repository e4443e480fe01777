// pixgrub-export: writes a view of a file as a PNG image, with the pixels pixgrub shows.
#include "export/export_run.h"

int main(int argc, char **argv) {
    return export_main(argc, argv);
}
