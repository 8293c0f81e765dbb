#include "quote/SaisieArticle.h"

int categorieTva(int categorie)
{
    return categorie == 1 || categorie == 2 ? categorie : 0;
}

double tauxTva(int categorie)
{
    switch (categorieTva(categorie)) {
    case 1: return 10.0;
    case 2: return 5.5;
    default: return 20.0;
    }
}
