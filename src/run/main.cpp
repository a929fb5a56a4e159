#include "run/equipe.h"
#include "run/run.h"

int main(int argc, char** argv) {
  RelanceAttenteBornee(argv);
  Demarrage(argc, argv);
  BoucleTemporelle(argc);
  return FinDeCalcul();
}
