/// A greeter with a doc comment.
import 'package:flutter/widgets.dart';

/* outer /* nested */ still a comment */
@immutable
class Greeter extends StatelessWidget {
  final String name = "it's \"quoted\"";
  final int count = 0x1F + 3.5e2;

  String greet() => 'Hello, $name! ${count > 1 ? 'many' : "one"} \u{1F600}';
  String get raw => r'no $interpolation \n here';
  static const multi = '''
line one ${name.length}
line two''';
  // done
  bool get ok => true && null == null;
}
