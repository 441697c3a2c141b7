// line comment
/* block
   comment */
import { readFile } from "fs";
const re = /ab+c\/[a-z]/gi, half = total / 2;
function greet(name) {
  const s = 'single \'escaped\'';
  return `Hello ${name} and ${`nested ${name.length}`} bye`;
}
class Box extends Object {
  get size() { return 0xff + 1.5e3 + 10n; }
}
let t = `multi
line ${ { a: 1 }.a } end`;
console.log(null ?? undefined, true);
