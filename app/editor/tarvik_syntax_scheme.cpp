#include "app/editor/tarvik_syntax_scheme.hpp"

namespace tarvik {
namespace {

using R = TarvikSyntaxRole;
using engine::Color;

}  // namespace

const TarvikSyntaxScheme& TarvikSyntaxScheme::dark() {
  static const TarvikSyntaxScheme scheme{
      Color(0xFF0D1013),
      Color(0xFFF2F2F5),
      {
          {R::namespace_, Color(0xFF00E0E0)},   {R::type, Color(0xFFFFCB6B)},      {R::classType, Color(0xFFFFCB6B)},
          {R::enumType, Color(0xFFFFCB6B)},     {R::interface, Color(0xFFFFCB6B)}, {R::struct_, Color(0xFFFFCB6B)},
          {R::typeParameter, Color(0xFFFFCB6B)}, {R::parameter, Color(0xFFF2F2F5)}, {R::variable, Color(0xFFF2F2F5)},
          {R::property, Color(0xFFF2F2F5)},     {R::enumMember, Color(0xFFFFA07A)}, {R::event, Color(0xFFFFA07A)},
          {R::function, Color(0xFF82AAFF)},     {R::method, Color(0xFF82AAFF)},    {R::macro, Color(0xFF00E0E0)},
          {R::keyword, Color(0xFFC792EA)},      {R::modifier, Color(0xFFC792EA)},  {R::comment, Color(0xFFD4D0AB)},
          {R::string, Color(0xFFC3E88D)},       {R::number, Color(0xFFF5AB35)},    {R::regexp, Color(0xFFFFA07A)},
          {R::operator_, Color(0xFFF2F2F5)},    {R::decorator, Color(0xFFF5AB35)},
      }};
  return scheme;
}

const TarvikSyntaxScheme& TarvikSyntaxScheme::light() {
  static const TarvikSyntaxScheme scheme{
      Color(0xFFFEFEFE),
      Color(0xFF545454),
      {
          {R::namespace_, Color(0xFF007FAA)},   {R::type, Color(0xFFAA5D00)},      {R::classType, Color(0xFFAA5D00)},
          {R::enumType, Color(0xFFAA5D00)},     {R::interface, Color(0xFFAA5D00)}, {R::struct_, Color(0xFFAA5D00)},
          {R::typeParameter, Color(0xFFAA5D00)}, {R::parameter, Color(0xFFAA5D00)}, {R::variable, Color(0xFFD91E18)},
          {R::property, Color(0xFFD91E18)},     {R::enumMember, Color(0xFFD91E18)}, {R::event, Color(0xFFD91E18)},
          {R::function, Color(0xFF007FAA)},     {R::method, Color(0xFF007FAA)},    {R::macro, Color(0xFF007FAA)},
          {R::keyword, Color(0xFF7928A1)},      {R::modifier, Color(0xFF7928A1)},  {R::comment, Color(0xFF696969)},
          {R::string, Color(0xFF008000)},       {R::number, Color(0xFFAA5D00)},    {R::regexp, Color(0xFFD91E18)},
          {R::operator_, Color(0xFF545454)},    {R::decorator, Color(0xFFAA5D00)},
      }};
  return scheme;
}

}  // namespace tarvik
