import type { Thing } from './thing';
@Component({ selector: 'app' })
export class Panel implements Thing {
  private readonly count: number = 42;
  label(prefix: string): string {
    return `${prefix}: ${this.count}`; // trailing
  }
}
interface Shape { kind: "circle" | "square"; radius?: number }
type Maybe<T> = T | undefined;
enum Color { Red = 1, Green }
const pattern = /^\d{3}$/u;
/** doc
 * more */
function area(s: Shape): unknown { return s as any; }
