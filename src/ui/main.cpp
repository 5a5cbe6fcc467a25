#include "ui/CVeltoApp.h"

int main(int argc, char** argv) {
  CVeltoApp app(argc, argv);
  return app.run();
}
