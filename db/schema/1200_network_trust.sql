-- Trust on a network installation. Every user of the system logs in to the
-- server as a login role of his own; the roles of the clerks and of the
-- administrators are group roles that the tables' rights are granted to;
-- row-level security limits the organization and person sets to the
-- organization subtree of the user, by the rule the programs use
-- everywhere: a code is the user's own or begins with it and a dot.
--
-- The owner of the tables is not subject to the rules (it owns the tables
-- and does not force row security on itself): a stand-alone installation,
-- whose one local role owns everything, works as before.

-- The group roles of this installation and the prefix of its users' login
-- roles (the user id follows it), written by the set-up of the server.
-- Empty on a stand-alone installation.
CREATE TABLE SYS_NETWORK (
    ONEROW      integer     NOT NULL PRIMARY KEY DEFAULT 1 CHECK (ONEROW = 1),
    CLERKS      varchar(63) NOT NULL,
    ADMINS      varchar(63) NOT NULL,
    LOGINPREFIX varchar(50) NOT NULL
);

-- Which user of the system each login role is.
CREATE TABLE SYS_LOGIN_ROLE (
    ROLENAME varchar(63) NOT NULL PRIMARY KEY,
    USERID   integer     NOT NULL UNIQUE
);

-- Whether the organization code is inside the subtree of the user logged in
-- (the role of this session): the system user and a user bound to no
-- organization of the top see every code; a role that is no user sees none.
CREATE FUNCTION varnel_code_in_scope(code text) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, public
AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.SYS_LOGIN_ROLE r JOIN public.SYS_OPERATE o ON o.USERID = r.USERID
     WHERE r.ROLENAME = current_user
       AND (o.ISSYSTEM = 1
            OR (o.PARTYORGID <> '' AND code IS NOT NULL
                AND (code = o.PARTYORGID OR left(code, length(o.PARTYORGID) + 1) = o.PARTYORGID || '.'))))
$$;

-- Whether the person is held by an organization in the user's subtree.
CREATE FUNCTION varnel_person_in_scope(person text) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, public
AS $$
  SELECT EXISTS (SELECT 1 FROM public.A01 WHERE A01.A0000 = person AND public.varnel_code_in_scope(A01.A0160))
$$;

-- A user changes his own stored password hash (his login role's password he
-- changes on the server himself); clerks change nothing else of the users.
CREATE FUNCTION varnel_set_own_password(p_hash text) RETURNS integer
LANGUAGE sql SECURITY DEFINER
SET search_path = pg_catalog, public
AS $$
  WITH changed AS (
    UPDATE public.SYS_OPERATE SET PASSWORD = p_hash
     WHERE USERID = (SELECT r.USERID FROM public.SYS_LOGIN_ROLE r WHERE r.ROLENAME = session_user)
    RETURNING 1)
  SELECT count(*)::integer FROM changed
$$;
REVOKE ALL ON FUNCTION varnel_set_own_password(text) FROM PUBLIC;

-- Turns on row-level security for every organization set (by D0107), the
-- person main set (by the organization A0160) and the other person sets
-- (through their person), with one policy for reading and writing alike.
-- Run again whenever a set has been added.
CREATE FUNCTION varnel_apply_row_scope() RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public
AS $$
DECLARE
  s record;
  rule text;
BEGIN
  FOR s IN SELECT lower(t.NAME) AS name, t.BUSINESSTYPE AS kind
             FROM public.OS_TABLE t
             JOIN pg_catalog.pg_class c ON c.relname = lower(t.NAME) AND c.relkind = 'r'
             JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace AND n.nspname = 'public'
            WHERE t.BUSINESSTYPE IN ('A', 'C', 'D') LOOP
    IF s.kind = 'D' THEN
      rule := 'public.varnel_code_in_scope(d0107)';
    ELSIF s.name = 'a01' THEN
      rule := 'public.varnel_code_in_scope(a0160)';
    ELSE
      rule := 'public.varnel_person_in_scope(a0000)';
    END IF;
    EXECUTE format('ALTER TABLE public.%I ENABLE ROW LEVEL SECURITY', s.name);
    EXECUTE format('DROP POLICY IF EXISTS varnel_subtree ON public.%I', s.name);
    EXECUTE format('CREATE POLICY varnel_subtree ON public.%I USING (%s) WITH CHECK (%s)', s.name, rule, rule);
  END LOOP;
END $$;

SELECT varnel_apply_row_scope();

-- The rights of the groups named in SYS_NETWORK. Clerks read every table,
-- write the data tables, only add to the log, and change nothing of the
-- users, their rights, the function tree or the schema's own records but
-- the login claim of their own user row. Administrators also keep the users
-- and rights and read and clear the log. Every view reads with the rights
-- (and under the row rules) of whoever reads it. Run again after the schema
-- changed; does nothing on a stand-alone installation.
CREATE FUNCTION varnel_grant_network_rights() RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public
AS $$
DECLARE
  clerks text;
  admins text;
  v record;
  guarded text := 'public.sys_operate, public.sys_role, public.sys_role_right, public.sys_user_right, '
                  'public.t_rights_fun, public.t_function, public.t_toolbar, public.sys_login_role, '
                  'public.sys_network, public.sys_schema_version';
BEGIN
  SELECT n.CLERKS, n.ADMINS INTO clerks, admins FROM public.SYS_NETWORK n;
  IF clerks IS NULL THEN
    RETURN;
  END IF;
  EXECUTE format('GRANT USAGE ON SCHEMA public, sys_catalog TO %I', clerks);
  EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %I', clerks);
  EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA sys_catalog TO %I', clerks);
  EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %I', clerks);
  EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON %s FROM %I', guarded, clerks);
  EXECUTE format('GRANT UPDATE (sys_pid, loginip) ON public.sys_operate TO %I', clerks);
  EXECUTE format('REVOKE SELECT, UPDATE, DELETE, TRUNCATE ON public.loginfo FROM %I', clerks);
  EXECUTE format('GRANT INSERT ON public.loginfo TO %I', clerks);
  EXECUTE format('GRANT EXECUTE ON FUNCTION public.varnel_set_own_password(text) TO %I', clerks);

  EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON public.sys_operate, public.sys_role, '
                 'public.sys_role_right, public.sys_user_right, public.t_rights_fun, public.sys_login_role '
                 'TO %I', admins);
  EXECUTE format('GRANT SELECT, DELETE ON public.loginfo TO %I', admins);

  -- A clerk's own user row is the only one whose login claim he changes.
  ALTER TABLE public.sys_operate ENABLE ROW LEVEL SECURITY;
  DROP POLICY IF EXISTS varnel_read ON public.sys_operate;
  DROP POLICY IF EXISTS varnel_own_claim ON public.sys_operate;
  DROP POLICY IF EXISTS varnel_administration ON public.sys_operate;
  CREATE POLICY varnel_read ON public.sys_operate FOR SELECT USING (true);
  EXECUTE format('CREATE POLICY varnel_own_claim ON public.sys_operate FOR UPDATE TO %I '
                 'USING (userid IN (SELECT r.userid FROM public.sys_login_role r WHERE r.rolename = current_user)) '
                 'WITH CHECK (userid IN (SELECT r.userid FROM public.sys_login_role r '
                 'WHERE r.rolename = current_user))', clerks);
  EXECUTE format('CREATE POLICY varnel_administration ON public.sys_operate TO %I USING (true) WITH CHECK (true)',
                 admins);

  FOR v IN SELECT n.nspname, c.relname FROM pg_catalog.pg_class c
             JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
            WHERE c.relkind = 'v' AND n.nspname IN ('public', 'sys_catalog') LOOP
    EXECUTE format('ALTER VIEW %I.%I SET (security_invoker = true)', v.nspname, v.relname);
  END LOOP;
END $$;
