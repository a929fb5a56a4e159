#include "run/run.h"

int main(int argc, char** argv) {
  Demarrage(argc, argv);
  BoucleTemporelle(argc);
  return FinDeCalcul();
}
