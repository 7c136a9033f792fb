import type { SchemaMigration } from "./types";
import { MIGRATIONS_V001_V019 } from "./migrations/v001-v019";
import { MIGRATIONS_V020_V039 } from "./migrations/v020-v039";
import { MIGRATIONS_V041_V054 } from "./migrations/v041-v054";
import { MIGRATIONS_V056_V079 } from "./migrations/v056-v079";
import { MIGRATIONS_V081_V104 } from "./migrations/v081-v104";

/**
 * Every schema migration in the order of application: versions 1 to 104, where 40, 55, 80
 * and 87 were never used. A database records the highest version applied in `schema_version`.
 */
export const MIGRATIONS: SchemaMigration[] = [
  ...MIGRATIONS_V001_V019,
  ...MIGRATIONS_V020_V039,
  ...MIGRATIONS_V041_V054,
  ...MIGRATIONS_V056_V079,
  ...MIGRATIONS_V081_V104,
];
