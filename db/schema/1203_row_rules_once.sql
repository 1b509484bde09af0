-- The row rules find the user's subtree once per statement, not once per
-- row: the user's organization is a subquery of no row (computed once), and
-- a row is compared with it by plain expressions. A person's other sets
-- follow his row of the main set, which the main set's own rule decides.
--
-- A person whose organization is empty belongs to no subtree: the
-- administrators (and the system user, who sees every row) see him, to
-- place him in an organization; no user can give a person an empty
-- organization.
--
-- The shared unit set (B01) is every user's to read; only the
-- administrators change it.

-- The organization whose subtree the user of the session reads and writes;
-- null for the system user (see varnel_scope_all), a user bound to no
-- organization and a role that is no user.
CREATE FUNCTION varnel_scope_org() RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog, public
AS $$
  SELECT nullif(o.PARTYORGID, '')
    FROM public.SYS_LOGIN_ROLE r JOIN public.SYS_OPERATE o ON o.USERID = r.USERID
   WHERE r.ROLENAME = current_user AND o.ISSYSTEM <> 1
$$;

-- Whether the user of the session is the system user, who sees every row.
CREATE FUNCTION varnel_scope_all() RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, public
AS $$
  SELECT EXISTS (SELECT 1 FROM public.SYS_LOGIN_ROLE r JOIN public.SYS_OPERATE o ON o.USERID = r.USERID
                  WHERE r.ROLENAME = current_user AND o.ISSYSTEM = 1)
$$;

-- Whether the role of the session is one of the administrators.
CREATE FUNCTION varnel_scope_admin() RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, public
AS $$
  SELECT coalesce((SELECT pg_catalog.pg_has_role(current_user, n.ADMINS, 'MEMBER')
                     FROM public.SYS_NETWORK n
                    WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_roles g WHERE g.rolname = n.ADMINS)), false)
$$;

CREATE OR REPLACE FUNCTION varnel_apply_row_scope() RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public
AS $$
DECLARE
  s record;
  reading text;
  writing text;
  -- The code column is the user's organization or begins with it and a dot.
  subtree constant text := '((SELECT public.varnel_scope_all()) OR %1$I = (SELECT public.varnel_scope_org()) '
                           'OR pg_catalog.starts_with(%1$I, (SELECT public.varnel_scope_org()) || ''.''))';
BEGIN
  FOR s IN SELECT lower(t.NAME) AS name, t.BUSINESSTYPE AS kind
             FROM public.OS_TABLE t
             JOIN pg_catalog.pg_class c ON c.relname = lower(t.NAME) AND c.relkind = 'r'
             JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace AND n.nspname = 'public'
            WHERE t.BUSINESSTYPE IN ('A', 'C', 'D') LOOP
    IF s.kind = 'D' THEN
      reading := format(subtree, 'd0107');
      writing := reading;
    ELSIF s.name = 'a01' THEN
      writing := format(subtree, 'a0160');
      reading := format('(%s OR (coalesce(a0160, '''') = '''' AND (SELECT public.varnel_scope_admin())))', writing);
    ELSE
      -- The person's row of the main set is under its own rule.
      reading := format('EXISTS (SELECT 1 FROM public.a01 p WHERE p.a0000 = %I.a0000)', s.name);
      writing := reading;
    END IF;
    EXECUTE format('ALTER TABLE public.%I ENABLE ROW LEVEL SECURITY', s.name);
    EXECUTE format('DROP POLICY IF EXISTS varnel_subtree ON public.%I', s.name);
    EXECUTE format('CREATE POLICY varnel_subtree ON public.%I USING (%s) WITH CHECK (%s)', s.name, reading, writing);
  END LOOP;

  -- The shared unit set: read by all, changed by the administrators.
  IF pg_catalog.to_regclass('public.b01') IS NOT NULL THEN
    ALTER TABLE public.b01 ENABLE ROW LEVEL SECURITY;
    DROP POLICY IF EXISTS varnel_read ON public.b01;
    DROP POLICY IF EXISTS varnel_administration ON public.b01;
    CREATE POLICY varnel_read ON public.b01 FOR SELECT USING (true);
    CREATE POLICY varnel_administration ON public.b01 USING ((SELECT public.varnel_scope_admin()))
      WITH CHECK ((SELECT public.varnel_scope_admin()));
  END IF;
END $$;

SELECT varnel_apply_row_scope();
