// Test harness: small run directories written on the fly, the simulator run
// on them, and readers for its binary output files.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace harness {

namespace fs = std::filesystem;

// A fresh, empty directory for one test; the returned path ends with "/".
inline std::string NouveauRepertoire(const std::string& nom) {
  fs::path p = fs::temp_directory_path() / ("wave2d_tests_" + std::to_string(::getpid())) / nom;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string() + "/";
}

// A key line: the key padded with spaces to 31 characters, the value from the 32nd.
inline std::string Cle(const std::string& cle, const std::string& valeur) {
  std::string ligne = cle;
  if (ligne.size() < 31) ligne.append(31 - ligne.size(), ' ');
  return ligne + valeur + "\n";
}

inline void EcrireTexte(const std::string& chemin, const std::string& texte) {
  std::ofstream f(chemin, std::ios::binary);
  f << texte;
}

inline void EcrireOctets(const std::string& chemin, const std::vector<char>& octets) {
  std::ofstream f(chemin, std::ios::binary);
  f.write(octets.data(), static_cast<std::streamsize>(octets.size()));
}

template <class T> inline void Ajouter(std::vector<char>& v, T valeur) {
  const char* p = reinterpret_cast<const char*>(&valeur);
  v.insert(v.end(), p, p + sizeof(T));
}

// Geometry map: X, Y, then X*Y material bytes (y fastest).
inline void EcrireCarte(const std::string& chemin, int32_t x, int32_t y,
                        const std::vector<uint8_t>& materiaux = {}) {
  std::vector<char> v;
  Ajouter(v, x);
  Ajouter(v, y);
  for (long long k = 0; k < static_cast<long long>(x) * y; k++)
    v.push_back(static_cast<char>(materiaux.empty() ? 0 : materiaux[static_cast<size_t>(k)]));
  EcrireOctets(chemin, v);
}

// Signal file: a 32-bit count, then doubles.
inline void EcrireSignal(const std::string& chemin, const std::vector<double>& echantillons,
                         int32_t compte = -1) {
  std::vector<char> v;
  Ajouter(v, compte < 0 ? static_cast<int32_t>(echantillons.size()) : compte);
  for (double e : echantillons) Ajouter(v, e);
  EcrireOctets(chemin, v);
}

// An initial-condition file in the snapshot layout: extents, time, grid step,
// time step (the header is skipped by the reader), then the values.
inline void EcrireEtatInitial(const std::string& chemin, int32_t nx, int32_t ny, const std::vector<float>& valeurs) {
  std::vector<char> v;
  Ajouter(v, nx);
  Ajouter(v, ny);
  Ajouter(v, 0.0);
  Ajouter(v, 0.1);
  Ajouter(v, 0.0);
  for (float f : valeurs) Ajouter(v, f);
  EcrireOctets(chemin, v);
}

inline std::vector<char> LireFichier(const std::string& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + chemin);
  return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool Existe(const std::string& chemin) { return fs::exists(chemin); }

struct Resultat {
  int statut;
  std::string sortie; // standard output and standard error together
};

// Runs a program with the given arguments from the directory cwd (the
// current directory when empty); prefixe is shell text placed before the
// command (variables, a wrapper such as "timeout 60").
inline Resultat LancerProgramme(const std::string& programme, const std::vector<std::string>& arguments,
                                const std::string& cwd = "", const std::string& prefixe = "") {
  std::string commande;
  if (!cwd.empty()) commande += "cd '" + cwd + "' && ";
  commande += prefixe + " '" + programme + "'";
  for (const auto& a : arguments) commande += " '" + a + "'";
  commande += " 2>&1";
  Resultat r{-1, ""};
  FILE* p = ::popen(commande.c_str(), "r");
  if (p == nullptr) return r;
  char tampon[4096];
  size_t n;
  while ((n = std::fread(tampon, 1, sizeof tampon, p)) > 0) r.sortie.append(tampon, n);
  int s = ::pclose(p);
  r.statut = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

// A program's standard output and standard error kept apart.
struct ResultatSepare {
  int statut;
  std::string sortie, erreurs;
};

inline ResultatSepare LancerSepare(const std::string& programme, const std::vector<std::string>& arguments,
                                   const std::string& prefixe = "") {
  const std::string fichierErreurs =
      (fs::temp_directory_path() / ("wave2d_tests_stderr_" + std::to_string(::getpid()))).string();
  std::string commande = prefixe + " '" + programme + "'";
  for (const auto& a : arguments) commande += " '" + a + "'";
  commande += " 2>'" + fichierErreurs + "'";
  ResultatSepare r{-1, "", ""};
  FILE* p = ::popen(commande.c_str(), "r");
  if (p == nullptr) return r;
  char tampon[4096];
  size_t n;
  while ((n = std::fread(tampon, 1, sizeof tampon, p)) > 0) r.sortie.append(tampon, n);
  const int s = ::pclose(p);
  r.statut = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  std::ifstream f(fichierErreurs, std::ios::binary);
  r.erreurs.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  fs::remove(fichierErreurs);
  return r;
}

// Runs the simulator.
inline Resultat Lancer(const std::vector<std::string>& arguments, const std::string& cwd = "",
                       const std::string& prefixe = "") {
  return LancerProgramme(WAVE2D_EXE, arguments, cwd, prefixe);
}

template <class T> inline T Extraire(const std::vector<char>& v, size_t& pos) {
  if (pos + sizeof(T) > v.size()) throw std::runtime_error("file too short");
  T valeur;
  std::memcpy(&valeur, v.data() + pos, sizeof(T));
  pos += sizeof(T);
  return valeur;
}

struct Snp2D {
  int32_t nx = 0, ny = 0;
  double temps = 0, h = 0, dt = 0;
  std::vector<float> valeurs;
  float at(int x, int y) const { return valeurs.at(static_cast<size_t>(x) * ny + y); }
};

inline Snp2D LireSnp2D(const std::string& chemin) {
  auto v = LireFichier(chemin);
  size_t pos = 0;
  Snp2D s;
  s.nx = Extraire<int32_t>(v, pos);
  s.ny = Extraire<int32_t>(v, pos);
  s.temps = Extraire<double>(v, pos);
  s.h = Extraire<double>(v, pos);
  s.dt = Extraire<double>(v, pos);
  for (long long k = 0; k < static_cast<long long>(s.nx) * s.ny; k++) s.valeurs.push_back(Extraire<float>(v, pos));
  if (pos != v.size()) throw std::runtime_error("snapshot longer than its header says");
  return s;
}

struct Rcv2D {
  char orientation = 0;
  int32_t nbElements = 0, position1 = 0, position2 = 0, pitch = 0, largeur = 0;
  double h = 0;
  int32_t nbEchantillons = 0;
  double periode = 0;
  std::vector<double> data;
  double at(int element, int t) const { return data.at(static_cast<size_t>(element) * nbEchantillons + t); }
};

inline Rcv2D LireRcv2D(const std::string& chemin) {
  auto v = LireFichier(chemin);
  size_t pos = 0;
  Rcv2D r;
  r.orientation = Extraire<char>(v, pos);
  r.nbElements = Extraire<int32_t>(v, pos);
  r.position1 = Extraire<int32_t>(v, pos);
  r.position2 = Extraire<int32_t>(v, pos);
  r.pitch = Extraire<int32_t>(v, pos);
  r.largeur = Extraire<int32_t>(v, pos);
  r.h = Extraire<double>(v, pos);
  r.nbEchantillons = Extraire<int32_t>(v, pos);
  r.periode = Extraire<double>(v, pos);
  for (long long k = 0; k < static_cast<long long>(r.nbElements) * r.nbEchantillons; k++)
    r.data.push_back(Extraire<double>(v, pos));
  if (pos != v.size()) throw std::runtime_error("receiver file longer than its header says");
  return r;
}

// A file in the receiver-file layout (also the array-source-file layout).
inline void EcrireRcv2D(const std::string& chemin, char orientation, int32_t nbElements, int32_t position1,
                        int32_t position2, int32_t pitch, int32_t largeur, int32_t nbEchantillons,
                        const std::vector<double>& traces, double h = 0.1, double periode = 0.05) {
  std::vector<char> v;
  Ajouter(v, orientation);
  for (int32_t champ : {nbElements, position1, position2, pitch, largeur}) Ajouter(v, champ);
  Ajouter(v, h);
  Ajouter(v, nbEchantillons);
  Ajouter(v, periode);
  for (double d : traces) Ajouter(v, d);
  EcrireOctets(chemin, v);
}

inline void EcrireRcv2D(const std::string& chemin, const Rcv2D& r) {
  EcrireRcv2D(chemin, r.orientation, r.nbElements, r.position1, r.position2, r.pitch, r.largeur,
              r.nbEchantillons, r.data, r.h, r.periode);
}

// Position (x, y) of the largest value of a map, and that value.
struct Maximum {
  int x = 0, y = 0;
  float valeur = 0;
};
inline Maximum PositionMaximum(const Snp2D& s) {
  Maximum m;
  for (int x = 0; x < s.nx; x++)
    for (int y = 0; y < s.ny; y++)
      if (s.at(x, y) > m.valeur) m = {x, y, s.at(x, y)};
  return m;
}

}  // namespace harness
