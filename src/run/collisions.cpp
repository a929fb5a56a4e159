// Outputs that would collide: two files of one run with the same path (the
// second would silently replace the first), or an output that is one of the
// run's own inputs (the input would be destroyed by the first write).  Every
// file the run writes is compared: receiver files, snapshots and maximum
// maps, links resolved.  Checked before the first step; the pre-flight check
// reports the same findings with their lines.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "grid/grandeurs.h"
#include "input/input.h"
#include "recording/recording.h"
#include "run/run.h"
#include "sources/sources.h"

// The file a path names: the whole path resolved when it exists (a link in
// the last name is followed, so a link to the parameter file is the parameter
// file), else its folder resolved and its name.  Two spellings of the same
// folder ("d/", "./d/", a link to d) give the same text.  A link whose
// target does not exist yet names its target: the output is written there.
static std::string Identite(std::string chemin) {
  for (int liens = 0; liens < 40; liens++) {
    struct stat etat;
    if (::lstat(chemin.c_str(), &etat) != 0 || !S_ISLNK(etat.st_mode)) break;
    char cible[4096];
    const ssize_t n = ::readlink(chemin.c_str(), cible, sizeof cible - 1);
    if (n <= 0) break;
    cible[n] = '\0';
    const std::size_t barre = chemin.rfind('/');
    chemin = cible[0] == '/' || barre == std::string::npos ? std::string(cible) : chemin.substr(0, barre + 1) + cible;
  }
  if (char* resolu = ::realpath(chemin.c_str(), nullptr)) {
    std::string entier = resolu;
    std::free(resolu);
    return entier;
  }
  const std::size_t barre = chemin.rfind('/');
  std::string dossier = barre == std::string::npos ? "." : chemin.substr(0, barre);
  if (barre == 0) dossier = "/";
  const std::string nom = barre == std::string::npos ? chemin : chemin.substr(barre + 1);
  if (char* resolu = ::realpath(dossier.c_str(), nullptr)) {
    dossier = resolu;
    std::free(resolu);
  }
  return dossier + "/" + nom;
}

namespace {
struct Entree {
  std::string chemin;
  const char* nature;
};
}  // namespace

// Every input file of the run, with what it is.
static std::vector<Entree> EntreesExecution() {
  std::vector<Entree> entrees = {{parametres.NomParametres, "the parameter file"}, {parametres.NomCarte, "the map"}};
  if (parametres.ModePhotoAc == 1) {
    entrees.push_back({parametres.NomCartePhotoAc, "the photoacoustic map"});
    entrees.push_back({parametres.NomSignalPhotoAc, "the photoacoustic signal"});
  }
  for (const Composante& c : Composantes) {
    for (int k = 0; *c.emission != nullptr && k < *c.nbEmission; k++)
      if ((*c.emission)[k].SignalType <= 0) entrees.push_back({(*c.emission)[k].SignalFile, "a signal file"});
    for (int k = 0; *c.sourceFiles != nullptr && k < *c.nbSourceFiles; k++)
      entrees.push_back({(*c.sourceFiles)[k].FileName, "an array source file"});
  }
  for (const char* nom : NomsConditionsInitiales)
    entrees.push_back({std::string(parametres.Repertoire) + nom, "an initial field"});
  return entrees;
}

bool MemeFichier(const std::string& a, const std::string& b) { return Identite(a) == Identite(b); }

namespace {

// The rows of the recorded quantities in the order their files are compared:
// these first, then any other row in table order.
const char* const OrdreSnapshots[] = {"T22", "T11", "T12", "V1", "U1", "V2", "U2", "V", "Ec", "Div", "Curl"};
const char* const OrdreCartes[] = {"T11", "T22", "T12", "V1", "V2", "V", "Ec", "Curl", "Div"};

std::vector<int> RangsDansLOrdre(bool maximum) {
  std::vector<int> rangs;
  const char* const* noms = maximum ? OrdreCartes : OrdreSnapshots;
  const std::size_t nb = maximum ? std::size(OrdreCartes) : std::size(OrdreSnapshots);
  for (const char* nom : std::vector<const char*>(noms, noms + nb))
    for (int k = 0; k < NbGrandeurs; k++)
      if (Grandeurs[k].maximum == maximum && std::strcmp(Grandeurs[k].nom, nom) == 0) rangs.push_back(k);
  for (int k = 0; k < NbGrandeurs; k++)
    if (Grandeurs[k].maximum == maximum && std::find(rangs.begin(), rangs.end(), k) == rangs.end()) rangs.push_back(k);
  return rangs;
}

// An image file as the run writes it; empty when the path would not fit its
// buffer (that run is refused when it first writes the file).
std::string CheminImageSiTient(const Grandeur& g, long long numero) {
  const std::string chemin = TexteCheminImage(NomFichierImage(g, numero).c_str());
  return chemin.size() < TailleChemin ? chemin : std::string();
}

// Every file the run will write, in the order they are compared.
std::vector<FichierRecepteur> SortiesExecution() {
  std::vector<FichierRecepteur> sorties;
  for (int c = 0; c < NbComposantes; c++) {
    const Composante& comp = Composantes[c];
    for (int k = 0; *comp.reception != nullptr && k < *comp.nbReception; k++)
      sorties.push_back({std::string(parametres.Repertoire) + (*comp.reception)[k].Name + comp.suffixe, c, k, -1});
  }
  const long long nbImages = parametres.NumberSelectedSnapshots != 0 ? parametres.NumberSelectedSnapshots
                             : parametres.IndiceTempsImage > 0
                                 ? std::max(0, parametres.IndiceTempsMax) / parametres.IndiceTempsImage
                                 : 0;
  const std::vector<int> snapshots = RangsDansLOrdre(false), cartes = RangsDansLOrdre(true);
  for (long long numero = 1; numero <= nbImages; numero++)
    for (int g : snapshots) {
      if (Grandeurs[g].interrupteur == 0) continue;
      const std::string chemin = CheminImageSiTient(Grandeurs[g], numero);
      if (!chemin.empty()) sorties.push_back({chemin, -1, -1, g});
    }
  for (int g : cartes) {
    if (Grandeurs[g].interrupteur == 0) continue;
    const std::string chemin = CheminImageSiTient(Grandeurs[g], 0);
    if (!chemin.empty()) sorties.push_back({chemin, -1, -1, g});
  }
  return sorties;
}

}  // namespace

std::vector<Collision> RechercheCollisions() {
  // The first input of each identity, and the first output: a run may write
  // many snapshots, so each is looked up rather than compared with all.
  std::unordered_map<std::string, const char*> entrees;
  for (const Entree& e : EntreesExecution())
    if (!e.chemin.empty()) entrees.emplace(Identite(e.chemin), e.nature);

  std::vector<Collision> collisions;
  std::unordered_map<std::string, FichierRecepteur> sorties;
  for (const FichierRecepteur& sortie : SortiesExecution()) {
    const std::string id = Identite(sortie.chemin);
    const auto entree = entrees.find(id);
    if (entree != entrees.end()) collisions.push_back({sortie, entree->second, {}});
    const auto autre = sorties.emplace(id, sortie);
    if (!autre.second) collisions.push_back({sortie, nullptr, autre.first->second});
  }
  return collisions;
}

void VerificationCollisions() {
  const std::vector<Collision> collisions = RechercheCollisions();
  if (collisions.empty()) return;
  const Collision& c = collisions.front();
  if (c.entree != nullptr)
    ArretSurErreur("Error: output would overwrite an input of this run: %s\n", c.sortie.chemin.c_str());
  ArretSurErreur("Error: two outputs of this run would be written to %s\n", c.sortie.chemin.c_str());
}
