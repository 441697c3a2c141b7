import 'dart:async';

/// Greets people in their own language.
/* An outer comment /* with a nested one */ still open */
@immutable
class Greeter extends Object {
  const Greeter(this.name, {this.times = 3});

  final String name;
  final int times;

  String greet(String who) => '안녕하세요, $who! from ${name.toUpperCase()}';

  Future<void> run() async {
    for (var i = 0; i < times; i++) {
      print(greet('세계') + r'\n stays raw');
      await Future.delayed(const Duration(milliseconds: 250));
    }
    final ratio = 0x1F / 2.5e3; // a hex and a float
    if (ratio > 1 && name.isNotEmpty) throw StateError("too many: ${times}");
  }
}
