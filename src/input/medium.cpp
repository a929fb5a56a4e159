// Medium description: the material tables, the materials list(s), the
// photoacoustic coefficient list and the photoacoustic signal.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "grid/grid.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "common/common.h"

Milieu milieu;


// The material tables and the photoacoustic signal, released with the run.
static void LiberationTablesMateriaux() {
  for (double** t : {&milieu.TableLegerete, &milieu.TableC11, &milieu.TableC22, &milieu.TableC12, &milieu.TableC33, &milieu.TableX11, &milieu.TableX22,
                     &milieu.TableX12, &milieu.TableX33, &milieu.TableQModel, &milieu.TableCoeffPhotoAc, &milieu.SignalPhotoAc}) {
    std::free(*t);
    *t = nullptr;
  }
}
static const bool LiberationInscrite = InscriptionLiberation(LiberationTablesMateriaux);

constexpr int NbMateriaux = 256;

static double* TableMateriau(double* ancienne, double defaut) {
  std::free(ancienne);
  double* t = AllocationTableau<double>(NbMateriaux);
  for (int m = 0; m < NbMateriaux; m++) t[m] = defaut;
  return t;
}

// Water in mm, us, g/cm3 and GPa: density 1, stiffness 2.25, no shear.
void CreationTablesMateriaux() {
  milieu.TableLegerete = TableMateriau(milieu.TableLegerete, 1.0);
  milieu.TableC11 = TableMateriau(milieu.TableC11, 2.25);
  milieu.TableC22 = TableMateriau(milieu.TableC22, 2.25);
  milieu.TableC12 = TableMateriau(milieu.TableC12, 2.25);
  milieu.TableC33 = TableMateriau(milieu.TableC33, 0.0);
  milieu.TableX11 = TableMateriau(milieu.TableX11, 0.0);
  milieu.TableX22 = TableMateriau(milieu.TableX22, 0.0);
  milieu.TableX12 = TableMateriau(milieu.TableX12, 0.0);
  milieu.TableX33 = TableMateriau(milieu.TableX33, 0.0);
  milieu.TableQModel = TableMateriau(milieu.TableQModel, 0.0);
  milieu.TableCoeffPhotoAc = TableMateriau(milieu.TableCoeffPhotoAc, 0.0);
}

// The low 8 bits of a listed index: 257 names material 1, -1 names 255.
static int IndiceMateriau(int m) { return static_cast<int>(static_cast<unsigned>(m) & 0xFFu); }

int LectureValeursMateriau(const char* ligne, int* m, double v[11]) {
  if (parametres.TypeAbsorption == 0) return std::sscanf(ligne, "%i %lf %lf %lf %lf %lf", m, &v[0], &v[1], &v[2], &v[3], &v[4]);
  return std::sscanf(ligne, "%i %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", m, &v[0], &v[1], &v[2], &v[3], &v[4],
                     &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]);
}

// One line of a materials list, parsed from its first character.  A line
// that yields fewer values than its form (a comment, a blank) stores nothing.
static void LectureLigneMateriau(const char* ligne) {
  int m;
  double v[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (LectureValeursMateriau(ligne, &m, v) != (parametres.TypeAbsorption == 0 ? 6 : 12)) return;
  const double rho = v[0], c11 = v[1], c22 = v[2], c12 = v[3], c33 = v[4];
  const double x11 = v[5], x22 = v[6], x12 = v[7], x33 = v[8], a = v[9], c = v[10];
  const int b = IndiceMateriau(m);
  // A negative viscosity, or a negative decay rate per step, feeds energy in.
  const bool amplifie = (parametres.TypeAbsorption == 1 && (x11 < 0.0 || x22 < 0.0 || x12 < 0.0 || x33 < 0.0)) ||
                        (parametres.TypeAbsorption == 2 && a * c < 0.0);
  if (amplifie) ArretSurErreur("Error: the attenuation of material %i would amplify the waves\n", b);
  milieu.TableLegerete[b] = 1.0 / rho;
  milieu.TableC11[b] = c11;
  milieu.TableC22[b] = c22;
  milieu.TableC12[b] = c12;
  milieu.TableC33[b] = c33;
  milieu.TableX11[b] = x11;
  milieu.TableX22[b] = x22;
  milieu.TableX12[b] = x12;
  milieu.TableX33[b] = x33;
  // a*c is an attenuation rate in dB per unit time; ln(10)/20 turns decibels
  // into the natural logarithm of an amplitude ratio.
  milieu.TableQModel[b] = parametres.TypeAbsorption == 0 ? 1.0 : std::exp(-0.11512925464970229 * a * c * parametres.DeltaT);
}

void LectureListesMateriaux(std::FILE* f) {
  PourChaqueLigneCle(f, CleDebutMateriaux, [&](const char*) {
    char ligne[TailleLigne];
    while (std::fgets(ligne, TailleLigne, f) != nullptr) {
      if (std::strstr(ligne, CleFinMateriaux) != nullptr) return;
      LectureLigneMateriau(ligne);
    }
  });
}

void LectureListeCoefficientsPhotoAc(std::FILE* f) {
  bool lue = false;
  PourChaqueLigneCle(f, CleDebutCoefficients, [&](const char*) {
    if (lue) return;  // only the first list counts
    lue = true;
    char ligne[TailleLigne];
    while (std::fgets(ligne, TailleLigne, f) != nullptr) {
      if (std::strstr(ligne, CleFinCoefficients) != nullptr) return;
      int m;
      double k;
      if (std::sscanf(ligne, "%i %lf", &m, &k) == 2) milieu.TableCoeffPhotoAc[IndiceMateriau(m)] = k;
    }
  });
}

void LectureSignalPhotoAc(std::FILE* f) {
  char* nom = parametres.NomSignalPhotoAc;
  nom[0] = '\0';
  LectureReglage(f, *ReglageNomme("Photoacoustic signal"), nom, TailleLigne);
  std::free(milieu.SignalPhotoAc);
  milieu.SignalPhotoAc = AllocationTableau<double>(parametres.IndiceTempsMax);
  std::FILE* s = OuvertureEntree(nom);
  if (s == nullptr) ArretSurErreur("Problem opening photoacoustic signal file %s: file not found!\n", nom);
  std::int32_t n = 0;
  if (std::fread(&n, sizeof n, 1, s) != 1) n = 0;
  const int lus = n < parametres.IndiceTempsMax ? n : parametres.IndiceTempsMax;
  if (lus > 0) {
    const std::size_t ignores = std::fread(milieu.SignalPhotoAc, sizeof(double), static_cast<std::size_t>(lus), s);
    (void)ignores;  // a short file leaves the remaining steps at 0
  }
  std::fclose(s);
}
